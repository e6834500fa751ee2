#pragma once
// BiJi: short engine recipes behind named operations (cloning, flip-book
// frames, timed calls by name, random draws, moving, turning and scaling,
// 2D physics input, finding objects, activation and destruction, scene loads,
// stored preferences, time and log output, mesh combining) and two lenient
// number parsers. Scenes bind the operations to controls; nothing else in the
// client calls them. Main thread, as every component.
//
// The references are set by the scene builder and may be left null: an
// operation that needs a missing one logs why and does nothing. Timed calls
// and messages by name ("eye", "函数名") reach only operations this component
// has; a scene that wants them gives them to a subclass.
#include "engine/mesh/mesh_filter.hpp"
#include "engine/physics/collider_3d.hpp"
#include "engine/scene/component.hpp"
#include "engine/scene/ui_elements.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reef {

class BiJi : public Component {
public:
    BiJi();

    // Scene references.
    SceneObject* obj1 = nullptr;
    Image* ImageSource = nullptr;
    std::vector<std::string> SpriteFrames;
    int FPS = 10;
    float timer = 0;
    std::vector<SceneObject*> objs1;
    float speed = 0;
    float currentvelocity = 0;
    SceneObject* obj3 = nullptr;
    SceneObject* obj4 = nullptr;
    SceneObject* Object = nullptr;
    std::shared_ptr<Material> mat;
    // Opened by Loadlevel (the build's setting, passed in by the scene).
    std::string url;

    // Set by Find.
    SceneObject* trans = nullptr;
    SceneObject* obj = nullptr;
    std::vector<SceneObject*> objs;
    Collider3D* collider1 = nullptr;
    std::vector<Collider3D*> collider2;

    void on_created() override;
    void on_frame() override;
    void on_pointer(PointerEvent const& e) override;
    void on_contact(ContactEvent const& e) override;
    bool receives_pointer() const override { return true; }

    void Longff();
    void Chengji() {}
    void CoordinateTransformation() {}
    void degff() {}
    void Instantiation();
    SceneObject* Instantiate();
    void Component();
    void Addcom();
    void Animationff();
    void Delay();
    void StartCoroutineff();
    void sendmessageff();
    void Randomff();
    void Zoomff();
    void Zoom2ff();
    void Move();
    void yidongff();
    void xuanzhanff();
    void Update2();
    void Find();
    void Enabledff();
    void Screenff();
    void Setative();
    void Destroy();
    void Destroyonload();
    void Quit();
    void Loadlevel();
    void plaerperfsff();
    void Activein() {}
    void debuglog();
    void anzuoanjian();
    void Result();
    static int f_strtoint_ex(std::optional<std::string_view> str);
    static double f_strtodouble_ex(std::optional<std::string_view> str);
    void perlinff();

    // The interval Delay drew last (seconds between "eye" calls).
    int delay_interval() const { return m_delay_interval; }

    // Internal steps of the recipes, public so the scene's controls and the
    // tests can reach them.
    void Timeff();
    void MeshCombine();
    Routine fun(float time) { return fun_at(time, 0); }
    // Set by anzuoanjian: the back key ends the app.
    bool back_key_leaves() const { return m_back_leaves; }

private:
    Routine fun_at(float time, int depth);
    void instantiate_operation() { Instantiate(); }
    void start_fun_operation() { StartCoroutineff(); }

    int m_delay_interval = 0;
    bool m_back_leaves = false;
};

} // namespace reef
