// The gate's self-update: the download with its per-frame progress, and the
// hand-over to the hot patch or to the APK installer plugin.
#include "startup/login.hpp"

#include "engine/base/log.hpp"
#include "startup/version_settor.hpp"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace {

constexpr char const* installer_class = "com.example.myinstallapk.MainActivity";

std::string major_part(std::string const& version) { return version.substr(0, version.find('.')); }

std::map<std::string, int>& failed_updates()
{
    static std::map<std::string, int> counts;
    return counts;
}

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

bool login::is_hot_patch(std::string const& over, std::string const& nver)
{
    return major_part(over) == major_part(nver);
}

int login::update_attempts(std::string const& nver)
{
    auto it = failed_updates().find(nver);
    return it == failed_updates().end() ? 0 : it->second;
}

void login::note_failed_update(std::string const& nver)
{
    // One version is tried at a time; the map stays small.
    if (failed_updates().size() > 16)
        failed_updates().clear();
    ++failed_updates()[nver];
}

void login::show_update_outcome(bool ok)
{
    if (!等待提示)
        return;
    等待提示->set_active(true);
    if (auto* t = 等待提示->get_component<reef::Text>())
        t->set_text(ok ? update_done_text : update_failed_text);
}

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
    bool const hot_patch = is_hot_patch(over, nver);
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
    reef::WeakRef<login> self(this);
    // The gate tries again, unless this version failed too often already.
    auto failed = [self, nver](std::string const& why) {
        reef::log_error("login.f_auto_up_apk: the update to " + nver + " failed: " + why);
        note_failed_update(nver);
        if (auto* gate = self.get()) {
            gate->show_update_outcome(false);
            gate->start_routine(gate->retry_after_failed_update());
        }
    };
    // Only the length decides: an error page is short, an update is not.
    if (download->bytes().size() < min_update_bytes) {
        reef::log_error("login.f_auto_up_apk: " + download->url() + " gave " +
                        std::to_string(download->bytes().size()) + " bytes" +
                        (download->has_error() ? " (" + download->error() + ")" : std::string()) +
                        "; checking again");
        failed("the download was short");
        co_return;
    }
    std::string const path = av::path + file;
    try {
        write_replacing(path, download->bytes());
    } catch (std::exception const& e) {
        failed(e.what());
        co_return;
    }
    if (hot_patch) {
        if (!hot_update) {
            failed("no VersionSettor on the gate");
            co_return;
        }
        hot_update->patch_sha256 = patch_sha256;
        hot_update->on_done = [self, failed](bool ok, std::string const& why) {
            if (!ok) {
                failed(why);
                return;
            }
            if (auto* gate = self.get())
                gate->show_update_outcome(true);
        };
        hot_update->OnClickSetVersion();
    } else if (MyInstallApkLibrary(path)) {
        show_update_outcome(true);
    } else {
        failed("the installer plugin did not take " + path);
    }
}

reef::Routine login::retry_after_failed_update()
{
    // Long enough to read the text.
    co_await reef::real_seconds(2.0);
    engine().load_scene("Login");
}

void login::f_install_apk(std::string const& path) { MyInstallApkLibrary(path); }

bool login::MyInstallApkLibrary(std::string const& path)
{
    // Failures inside the plugin are not reported back; a failing call is.
    try {
        if (!isInitMyInstallApkLibrary)
            InitMyInstallApkLibrary();
        myInstallApkLibrary.call("installApk", {path});
        return true;
    } catch (reef::JavaError const& e) {
        reef::log_error(std::string("login.MyInstallApkLibrary: ") + e.what());
        return false;
    }
}

void login::InitMyInstallApkLibrary()
{
    auto activity = reef::JavaClass(reef::java_player_class).get_static<reef::JavaObject>("currentActivity");
    myInstallApkLibrary = reef::JavaClass(installer_class).call_static<reef::JavaObject>("getInstance");
    myInstallApkLibrary.call("InitCompareApi", {activity});
    isInitMyInstallApkLibrary = true;
}
