#pragma once
// The table scene's components: TableView draws the table state of the
// app's session (fish on their routes, bullets, nets, coins, cannons, seats,
// banners) and turns the pointer into aims, shots and locks; bullets meet
// fish through the engine's 2D physics contacts. LobbyView shows the lobby
// and takes a seat. The scene builders (app/) make the fixed layout and hand
// its parts over. Main thread.
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"
#include "table/table_session.hpp"

namespace reef {
class SoundSource;
}

namespace reef::table {

inline constexpr char const* lobby_scene = "table_lobby";
inline constexpr char const* table_scene = "table";

// The session's trace goes to the engine's observer (the host's trace).
void trace_to_engine(TableSession& session, Engine& engine);

class TableView : public Component {
public:
    TableSession* session = nullptr;

    struct SeatParts {
        SceneObject* plate = nullptr;
        SceneObject* pivot = nullptr; // turned by the cannon's rotation
        Text* name = nullptr;
        Text* money = nullptr;
    };
    std::array<SeatParts, seat_count> seats{};
    SceneObject* world = nullptr;   // fish, bullets and nets go under it
    SceneObject* overlay = nullptr; // UI: amounts over caught fish
    Text* multiple = nullptr;
    Text* notice = nullptr; // the server's refusals
    SceneObject* lost = nullptr;
    Text* lost_reason = nullptr;
    SceneObject* jackpot = nullptr;
    Text* jackpot_text = nullptr;
    SceneObject* rollcall = nullptr;
    Text* rollcall_text = nullptr;
    SceneObject* marquee = nullptr;
    Text* marquee_text = nullptr;
    Text* info = nullptr; // room and table
    SoundSource* fire_sound = nullptr;
    SoundSource* hit_sound = nullptr;
    SoundSource* coin_sound = nullptr;
    SoundSource* big_sound = nullptr;
    SoundSource* jackpot_sound = nullptr;
    SoundSource* music = nullptr;
    // Whether the clips of the table's bundle are in (or their load gave
    // up): the music waits for it, up to music_wait seconds, so it plays
    // the bundle's loop and no second copy is decoded from the folder.
    std::function<bool()> music_ready;
    static constexpr double music_wait = 5;

    TableView();
    void on_start() override;
    void on_frame() override;
    void on_destroyed() override;

    void f_back();
    void f_reconnect();
    void f_more();
    void f_less();

    // For scripts and tests: aim at and tap a table point; lock the fish
    // there (or release on the sea).
    void fire_at(glm::vec2 point);
    void lock_at(glm::vec2 point);
    // The own seat's catches seen so far.
    int own_catches() const { return m_own_catches; }
    // A bullet's contact with a fish (the bullets' contact hooks).
    void bullet_met_fish(int bullet_id, int fish_id);
    std::size_t fish_objects() const { return m_fish.size(); }
    std::size_t bullet_objects() const { return m_bullets.size(); }

private:
    struct Effect {
        SceneObject* object;
        double age = 0;
        double life = 1;
        glm::vec2 from{0, 0}, to{0, 0};
        bool moves = false;
        bool ui = false;
    };
    void apply(TableEvent const& e);
    void make_fish(Fish const& f);
    void make_bullet(Bullet const& b);
    void kill_fish_object(int id);
    void drop(std::unordered_map<int, SceneObject*>& objects, int id);
    void burst(glm::vec2 at, int th);
    bool own_seat(int th) const;
    void coins(glm::vec2 from, int th, double amount);
    void show_banner(SceneObject* banner, Text* text, std::string const& s, double seconds);
    void play(SoundSource* s);
    void handle_input();
    glm::vec2 table_point(glm::vec2 screen) const;
    void sync_objects();
    void sync_seats();
    glm::vec2 sprite_size(std::string const& name) const;

    std::unordered_map<int, SceneObject*> m_fish;
    std::unordered_map<int, SceneObject*> m_bullets;
    std::vector<Effect> m_effects;
    std::deque<std::string> m_marquee_queue;
    double m_marquee_x = 0;
    bool m_marquee_running = false;
    double m_jackpot_left = 0, m_rollcall_left = 0, m_notice_left = 0;
    bool m_pointer_firing = false;
    int m_own_catches = 0;
    int m_seen_room = -1;
    double m_music_waited = 0;
    int m_frame_rate_before = 0;
};

class LobbyView : public Component {
public:
    TableSession* session = nullptr;
    Text* money = nullptr;
    Text* status = nullptr;
    Text* error = nullptr;
    struct RoomParts {
        Button* button = nullptr;
        Text* label = nullptr;
    };
    std::array<RoomParts, 3> rooms{};
    struct DeskParts {
        SceneObject* object = nullptr;
        Text* label = nullptr;
        std::array<Text*, seat_count> seat_labels{};
    };
    std::array<DeskParts, 8> desks{};

    LobbyView();
    void on_start() override;
    void on_frame() override;
    void f_back();
    void f_refresh();
    void choose_room(int room);
    void take_seat(int desk, int th);
    // "1 3 0": room, table, seat (scripts).
    void f_take_seat(std::string const& words);

private:
    int m_room = 0;
    int m_seen_generation = -1;
    bool m_waiting_seat = false;
};

} // namespace reef::table
