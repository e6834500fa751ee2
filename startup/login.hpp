#pragma once
// login: the start-up gate of the scene "Login". At start it records the
// package id in the settings file, shows the version and asks the back end
// for the current version; the reply loads "init", starts the update, or
// loads "Login" again (a new gate, a new check). It also carries the Login
// screen's buttons. Main thread.
#include "core/av.hpp"
#include "engine/net/download.hpp"
#include "engine/scene/engine.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/scene/ui_elements.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class facebook;
class googlepay;
class VersionSettor;

class login : public reef::Component {
public:
    std::string now_ver = "100.00";
    int pack_up_id = 64;
    reef::Text* text_ver = nullptr;
    std::string path_name;
    googlepay* google_pay = nullptr;
    ::facebook* facebook = nullptr;
    std::optional<std::string> update_url;
    std::shared_ptr<reef::Download> downloadOperation;
    reef::SceneObject* 等待提示 = nullptr;
    reef::SceneObject* 加载进度条 = nullptr;
    reef::Text* 载入提示 = nullptr;
    bool isInitMyInstallApkLibrary = false;
    reef::JavaObject myInstallApkLibrary; // null until set up
    VersionSettor* hot_update = nullptr;
    // Set by a screen a person uses: once this run has been in the hall, a
    // passed check waits for enter() instead of leaving Login at once, so a
    // player who came back to Login can use it.
    bool hold_after_return = false;
    // What the hold and the button's own hot-update outcome show (may be absent).
    reef::Text* notice = nullptr;
    // "patch_sha256" of the version reply, kept for the hot patch.
    std::optional<std::string> patch_sha256;

    login();
    void on_start() override;
    // The update download's progress, while it runs (login_update.cpp).
    void on_frame() override;

    void f_update_callback(reef::Dict d);
    void in_game();
    // The player's press: the hall, once a check has passed while held.
    void enter();
    bool waiting_for_player() const { return m_waiting_for_player; }
    void f_test();
    void f_googlepay_btn();
    void f_facebook_login();
    void f_facebook_callback(reef::Dict d);
    void f_hot_update();
    void kill_me();

    // The self-update (login_update.cpp).
    reef::Routine f_auto_up_apk(std::string over, std::string nver, std::string up_apk_url);
    void f_install_apk(std::string const& path);
    // False when the plugin cannot be reached (logged).
    bool MyInstallApkLibrary(std::string const& path);
    void InitMyInstallApkLibrary();
    // The texts of 等待提示 after an update: success only once the patch is
    // registered or the APK handed to the installer.
    static constexpr char const* update_done_text = "อัพเดทสำเร็จแล้วโปรดเข้าระบบใหม่";
    static constexpr char const* update_failed_text = "อัพเดทไม่สำเร็จ กำลังลองใหม่";
    void show_update_outcome(bool ok);
    // A hot patch when the major part of the version stays.
    static bool is_hot_patch(std::string const& over, std::string const& nver);
    // Failed updates to one version in this process; past the limit the gate
    // enters the hall on the running version instead of trying again.
    static constexpr int max_update_attempts = 3;
    static int update_attempts(std::string const& nver);
    static void note_failed_update(std::string const& nver);

    // "โปรดรอ… R %" with R the percentage rounded half to even.
    static std::string progress_text(float progress);
    // An update download with no byte for this long is cut and resumed, at
    // most max_download_attempts times in all.
    static constexpr double update_stall_seconds = 10;
    static constexpr int max_download_attempts = 5;
    // Bytes the current attempt continues from (0: from the start).
    std::uint64_t download_offset = 0;
    std::int64_t download_total = -1; // the whole size, once a reply said it
    float download_progress();
    // Fewer bytes than this are an error page, not an update.
    static constexpr std::size_t min_update_bytes = 10240;

    // Fault mended: a check that fails at once must not reload "Login" in a
    // tight loop, so checks start at least this far apart.
    static constexpr std::chrono::milliseconds min_check_interval{1000};

private:
    // The decision's way to "init": in_game, or the hold.
    void go_on_to_hall();
    bool m_waiting_for_player = false;
    reef::Routine start_version_check();
    reef::Routine retry_after_failed_update();
    // Downloads url into the file `partial`, resuming by range after a stall
    // or a cut; downloadOperation is the last attempt's download after it.
    reef::Routine fetch_resuming(std::string url, std::string partial);
};
