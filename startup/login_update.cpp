// The gate's self-update: the download with its per-frame progress, and the
// hand-over to the hot patch or to the APK installer plugin.
#include "startup/login.hpp"

#include "engine/base/log.hpp"
#include "startup/version_settor.hpp"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

constexpr char const* installer_class = "com.example.myinstallapk.MainActivity";

std::string major_part(std::string const& version) { return version.substr(0, version.find('.')); }

// Replaces the file through a temporary one beside it; throws on failure so
// the routine ends and the engine logs why.
void write_replacing(std::string const& path, std::vector<std::uint8_t> const& bytes)
{
    namespace fs = std::filesystem;
    fs::path tmp = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + path);
        }
    }
    fs::rename(tmp, path);
}

} // namespace

std::string login::progress_text(float progress)
{
    float percent = progress * 100.0f;
    // nearbyint under the default rounding mode: ties go to the even neighbour.
    double rounded = std::nearbyint(static_cast<double>(percent));
    return "โปรดรออย่างอดทนขณะดาวน์โหลดแหล่งข้อมูล " + std::to_string(static_cast<long long>(rounded)) + " %";
}

void login::on_frame()
{
    if (!downloadOperation || downloadOperation->done())
        return;
    float progress = downloadOperation->progress();
    if (载入提示)
        载入提示->set_text(progress_text(progress));
    if (加载进度条)
        if (auto* slider = 加载进度条->get_component<reef::Slider>())
            slider->set_value(progress);
}

reef::Routine login::f_auto_up_apk(std::string over, std::string nver, std::string up_apk_url)
{
    bool const hot_patch = major_part(over) == major_part(nver);
    std::string const file = hot_patch ? "/hw_hot_update23.zip" : "/hw.apk";
    reef::log_info("login.f_auto_up_apk: " + over + " -> " + nver + ", " + (hot_patch ? "hot patch " : "APK ") +
                   up_apk_url + file);
    if (加载进度条)
        加载进度条->set_active(true);
    if (等待提示)
        等待提示->set_active(false);

    downloadOperation = reef::Download::get(up_apk_url + file);
    auto download = downloadOperation;
    co_await download;

    if (加载进度条)
        加载进度条->set_active(false);
    if (等待提示) {
        等待提示->set_active(true);
        if (auto* t = 等待提示->get_component<reef::Text>())
            t->set_text("อัพเดทสำเร็จแล้วโปรดเข้าระบบใหม่");
    }
    // Only the length decides: an error page is short, an update is not.
    if (download->bytes().size() < min_update_bytes) {
        reef::log_error("login.f_auto_up_apk: " + download->url() + " gave " +
                        std::to_string(download->bytes().size()) + " bytes" +
                        (download->has_error() ? " (" + download->error() + ")" : std::string()) +
                        "; checking again");
        engine().load_scene("Login");
        co_return;
    }
    std::string const path = av::path + file;
    write_replacing(path, download->bytes());
    if (hot_patch)
        f_hot_update();
    else
        MyInstallApkLibrary(path);
}

void login::f_install_apk(std::string const& path) { MyInstallApkLibrary(path); }

void login::MyInstallApkLibrary(std::string const& path)
{
    // The plugin's failures are not reported back; the engine log has them.
    try {
        if (!isInitMyInstallApkLibrary)
            InitMyInstallApkLibrary();
        myInstallApkLibrary.call("installApk", {path});
    } catch (reef::JavaError const& e) {
        reef::log_error(std::string("login.MyInstallApkLibrary: ") + e.what());
    }
}

void login::InitMyInstallApkLibrary()
{
    auto activity = reef::JavaClass(reef::java_player_class).get_static<reef::JavaObject>("currentActivity");
    myInstallApkLibrary = reef::JavaClass(installer_class).call_static<reef::JavaObject>("getInstance");
    myInstallApkLibrary.call("InitCompareApi", {activity});
    isInitMyInstallApkLibrary = true;
}
