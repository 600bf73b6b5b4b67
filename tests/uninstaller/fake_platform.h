// A platform for Velmora's tests: every folder below a temporary root, scripted
// message box answers, names of running programs and restart result set by the test.
#pragma once

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "test_files.h"
#include "uninstaller/uninstall_platform.h"

// Shows a text in a failing comparison as the text it is.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace velmora::test {

// The installation's record of product in the layout's installed-programs list, with
// the command line it registers ("<prefix>/<product>/Velmora <product>/<rule>").
inline std::string WriteRecord(const PlatformLayout& layout, const std::string& product = "Kalvero",
                               const std::string& rule = "Kalvero") {
    const std::string record = layout.uninstallRecordDir + "/" + product;
    std::filesystem::create_directories(record);
    // Cuts the temporary root off, so the record reads like one on a real system: root "/tmp/t"
    // with "/tmp/t/opt" gives "/opt", and the defaults write "/opt/Kalvero/Velmora
    // Kalvero/Kalvero". programFilesDir must begin with systemRoot.
    const std::string prefix = layout.programFilesDir.substr(layout.systemRoot.size());
    kalvero::test::WriteFileBytes(record + "/UninstallString",
                                  prefix + "/" + product + "/Velmora " + product + "/" + rule + "\n");
    // The record's folder, not the UninstallString file in it.
    return record;
}

struct ShownBox {
    QString text;
    MessageIcon icon;
    MessageButtons buttons;
};

// Tests set the public fields before a run and read the counters and lists after it.
class FakePlatform : public UninstallPlatform {
public:
    explicit FakePlatform(const std::string& root) {
        layout.systemRoot = root;
        layout.programFilesDir = root + "/opt";
        layout.systemDataDir = root + "/usr/share";
        layout.systemBinDir = root + "/usr/bin";
        layout.desktopDir = root + "/home/Desktop";
        layout.programsDir = root + "/home/.local/share/applications";
        layout.userConfigDir = root + "/home/.config";
        layout.uninstallRecordDir = root + "/var/lib/velmora";
        layout.firewallProfileDir = root + "/etc/ufw/applications.d";
        layout.bootRemovalDir = root + "/etc/tmpfiles.d";
        // Parent folders are made too, and existing ones are no error. A folder added to the
        // layout has to be listed here to exist.
        for (const std::string* dir :
             {&layout.programFilesDir, &layout.systemDataDir, &layout.desktopDir, &layout.programsDir,
              &layout.userConfigDir, &layout.uninstallRecordDir, &layout.firewallProfileDir,
              &layout.bootRemovalDir, &layout.systemBinDir}) {
            std::filesystem::create_directories(*dir);
        }
    }

    int MessageBox(const QString& text, MessageIcon icon, MessageButtons buttons) override {
        shown.push_back({text, icon, buttons});
        // A box with only an Ok button uses up no scripted answer, so answers holds entries for
        // the real questions alone, first one first.
        if (buttons == MessageButtons::Ok) return IDOK;
        // A question beyond the script counts as cancelled.
        if (answers.empty()) return IDCANCEL;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<QString> RunningNames() override {
        ++runningChecks;
        return names;
    }
    const PlatformLayout& Layout() override { return layout; }
    bool FirewallPolicyAvailable() override { return firewall; }
    bool EnterUserFolders() override {
        // Counted even if the hook then returns false, so userDepth ends at 0 only when each call
        // here is matched by a LeaveUserFolders.
        ++userDepth;
        return enterUser ? enterUser() : true;
    }
    void LeaveUserFolders() override {
        // Lowered before the hook runs, so leaveUser sees the depth after leaving, while enterUser
        // sees it after entering.
        --userDepth;
        if (leaveUser) leaveUser();
    }
    bool RestartSystem() override {
        ++restarts;
        return restartResult;
    }
    void UpdateDesktopCache(DesktopCache cache) override { cachesUpdated.push_back(cache); }
    std::string PackageOwning(const std::string& path) override {
        // Queries without a match are recorded as well. The path must equal a key of packages
        // exactly; otherwise the result is an empty string.
        asked.push_back(path);
        const auto it = packages.find(path);
        return it == packages.end() ? std::string() : it->second;
    }

    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const auto& box : shown) texts.push_back(box.text);
        return texts;
    }

    // Layout() returns this object by reference, so a later change by a test takes effect, but its
    // folder is not created.
    PlatformLayout layout;
    std::vector<ShownBox> shown;
    std::deque<int> answers;
    std::vector<QString> names;
    bool firewall = true;
    bool restartResult = true;
    int restarts = 0;
    int runningChecks = 0;
    int userDepth = 0;
    std::vector<DesktopCache> cachesUpdated;
    std::map<std::string, std::string> packages;  // file -> the package that holds it
    std::vector<std::string> asked;
    // Optional hooks: calling an empty std::function would throw, so both are tested first, and
    // without enterUser entering succeeds.
    std::function<bool()> enterUser;
    std::function<void()> leaveUser;
};

}  // namespace velmora::test
