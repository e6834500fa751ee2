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

// Parts of downloads of something no longer announced.
void remove_other_partials(std::string const& dir, std::string const& name, std::string const& keep)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto const& item : fs::directory_iterator(dir, ec)) {
        std::string const n = item.path().filename().string();
        if (n.starts_with(name + ".") && n.ends_with(".part") && item.path().string() != keep &&
            item.is_regular_file(ec))
            fs::remove(item.path(), ec);
    }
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

float login::download_progress()
{
    if (!downloadOperation)
        return 0.0f;
    // A resumed download counts what the earlier attempts kept, against the
    // whole size once a reply has told it (until then, the last one known).
    auto expected = downloadOperation->bytes_expected();
    if (expected >= 0)
        download_total = static_cast<std::int64_t>(download_offset) + expected;
    if (download_offset == 0 && expected >= 0)
        return downloadOperation->progress();
    if (download_total <= 0)
        return downloadOperation->progress();
    double have = static_cast<double>(download_offset) + static_cast<double>(downloadOperation->bytes_downloaded());
    return static_cast<float>(std::min(1.0, have / static_cast<double>(download_total)));
}

void login::on_frame()
{
    if (!downloadOperation || downloadOperation->done())
        return;
    float progress = download_progress();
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

    // What arrived survives a stall or a broken connection under a name tied
    // to what was announced, so another patch never continues this one.
    std::string const tag = hot_patch ? patch_sha256.value_or("unannounced") : nver;
    std::string const partial = av::path + file + "." + tag + ".part";
    remove_other_partials(av::path, file.substr(1), partial);
    co_await fetch_resuming(up_apk_url + file, partial);
    // The frames show the progress only while a download runs, so the last
    // one may have seen it short of its end: the hint says where it ended.
    if (载入提示 && downloadOperation)
        载入提示->set_text(progress_text(download_progress()));
    auto download = downloadOperation;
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
    namespace fs = std::filesystem;
    std::error_code ec;
    auto const size = fs::file_size(partial, ec);
    // Only the length decides: an error page is short, an update is not.
    if (ec || !download || download->has_error() || size < min_update_bytes) {
        reef::log_error(
            "login.f_auto_up_apk: " + up_apk_url + file + " gave " + std::to_string(ec ? 0 : size) + " bytes" +
            (download && download->has_error() ? " (" + download->error() + ")" : std::string()) + "; checking again");
        fs::remove(partial, ec);
        failed("the download did not complete");
        co_return;
    }
    std::string const path = av::path + file;
    fs::rename(partial, path, ec);
    if (ec) {
        failed("cannot store " + path + ": " + ec.message());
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

reef::Routine login::fetch_resuming(std::string url, std::string partial)
{
    namespace fs = std::filesystem;
    std::shared_ptr<reef::Download> last;
    download_total = -1;
    for (int attempt = 1; attempt <= max_download_attempts; ++attempt) {
        std::error_code ec;
        std::uint64_t have = fs::is_regular_file(partial, ec) ? fs::file_size(partial, ec) : 0;
        if (ec)
            have = 0;
        download_offset = have;
        downloadOperation = reef::Download::get_resuming(url, update_stall_seconds, have);
        last = downloadOperation;
        co_await last;
        bool const cut = last->has_error() && last->partial_status() != 0;
        long const status = cut ? last->partial_status() : last->status();
        auto const& bytes = cut ? last->partial_bytes() : last->bytes();
        // No reply at all, or an error page: the caller decides.
        if ((last->has_error() && !cut) || (status >= 400 && status != 416))
            co_return;
        if (status == 416 && have > 0) {
            // The kept part is not a prefix the server knows: start over.
            fs::remove(partial, ec);
            reef::log_error("login: " + url + " refused the range from " + std::to_string(have) + "; starting over");
            continue;
        }
        // 206 continues the kept part; 200 (a server without ranges) starts over.
        bool const append = status == 206 && have > 0;
        {
            std::ofstream out(partial, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
            out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) {
                reef::log_error("login: cannot write " + partial);
                co_return;
            }
        }
        if (!last->has_error())
            co_return;
        reef::log_error("login: " + url + " stopped after " + std::to_string(have + bytes.size()) + " bytes (" +
                        last->error() + "); resuming (attempt " + std::to_string(attempt + 1) + " of " +
                        std::to_string(max_download_attempts) + ")");
    }
    co_return;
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
