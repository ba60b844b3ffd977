// The skins of the application folder as a fresh clone builds them: every
// file under Skin/ has one source in the tree, the module that owns it, and
// holds that source's content whatever order the build copied things in;
// and every focus rule of the tree's style sheets waits for keyboard use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kbtest/Child.h"
#include "kbtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kSkins = {"DustyBlue", "White"};
// A module's skin folder holds under this name what every skin ships.
const char kEverySkin[] = "EverySkin";

bool IsSkin(const std::string& name) {
    for (const auto& skin : kSkins) {
        if (skin == name) return true;
    }
    return false;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The skin folders of the tree: the launcher's application-folder template
// and every module's Skin/ beside its CMakeLists.txt; build folders aside.
std::vector<fs::path> SkinRoots(const fs::path& source) {
    std::vector<fs::path> roots;
    if (fs::is_directory(source / "Launcher/appdir/Skin")) roots.push_back(source / "Launcher/appdir/Skin");
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_directory()) continue;
        const fs::path dir = it->path();
        if (dir.filename().string().front() == '.' || fs::exists(dir / "CMakeCache.txt")) {
            it.disable_recursion_pending();
            continue;
        }
        if (dir.filename() == "Skin" && fs::exists(dir.parent_path() / "CMakeLists.txt")) {
            roots.push_back(dir);
            it.disable_recursion_pending();
        }
    }
    return roots;
}

struct Source {
    fs::path file;
    std::string skin;  // the one @KB_SKIN@ stands for in a template
};

// The sources that claim the application folder's Skin/<shipped>: a file at
// the same path below a skin folder; one under EverySkin/ or under no skin
// folder counts for each skin; a template (*.in) for its name without ".in".
std::vector<Source> SourcesOf(const std::vector<fs::path>& roots, const std::string& shipped) {
    const size_t slash = shipped.find('/');
    const std::string top = shipped.substr(0, slash);
    const bool perSkin = IsSkin(top) && slash != std::string::npos;
    const std::string below = perSkin ? shipped.substr(slash + 1) : shipped;
    std::vector<Source> sources;
    for (const auto& root : roots) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::string path = fs::relative(entry.path(), root).generic_string();
            if (path.size() > 3 && path.compare(path.size() - 3, 3, ".in") == 0) path.resize(path.size() - 3);
            const size_t cut = path.find('/');
            const std::string first = path.substr(0, cut);
            if (perSkin && cut != std::string::npos && (first == top || first == kEverySkin)) {
                if (path.substr(cut + 1) == below) sources.push_back({entry.path(), top});
                continue;
            }
            if (IsSkin(first) || first == kEverySkin) continue;
            if (path == below) sources.push_back({entry.path(), top});
        }
    }
    return sources;
}

int RunCmake(const std::vector<std::string>& args, const std::string& what) {
    kbtest::Child cmake("cmake", args);
    const int code = cmake.Wait(500000);
    EXPECT_EQ(code, 0) << what << ":\n" << cmake.LogTail(4000);
    return code;
}

TEST(AppFolderSkinTest, AFreshBuildShipsEachSkinFileFromItsOneSource) {
    const fs::path source = fs::canonical(kbtest::SourcePath("."));
    kbtest::TempDir temp("appfolder");
    const std::string build = temp / "b";
    ASSERT_EQ(
        RunCmake({"-S", source.string(), "-B", build, "-G", "Ninja", "-DKB_BUILD_TESTS=OFF"}, "configure"),
        0);
    ASSERT_EQ(RunCmake({"--build", build, "--target", "appfolder"}, "build"), 0);

    const std::vector<fs::path> roots = SkinRoots(source);
    const fs::path skins = fs::path(build) / "app/Skin";
    ASSERT_TRUE(fs::is_directory(skins));
    int shippedFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(skins)) {
        if (!entry.is_regular_file()) continue;
        ++shippedFiles;
        const std::string shipped = fs::relative(entry.path(), skins).generic_string();
        const std::vector<Source> sources = SourcesOf(roots, shipped);
        std::string names;
        for (const auto& s : sources) names += "\n  " + fs::relative(s.file, source).generic_string();
        ASSERT_EQ(sources.size(), 1u)
            << "Skin/" << shipped << " has " << sources.size() << " sources:" << names;
        std::string expected = ReadFile(sources.front().file);
        if (sources.front().file.extension() == ".in")
            expected = Replace(expected, "@KB_SKIN@", sources.front().skin);
        EXPECT_EQ(ReadFile(entry.path()), expected) << "Skin/" << shipped << " is not" << names;
    }
    EXPECT_GT(shippedFiles, 100);
    // The sheets a fresh clone once shipped as placeholders are there.
    for (const auto& skin : kSkins) {
        for (const char* sheet :
             {"Rigwright/CDevCfgDNSConfig.qss", "Rigwright/CDevCfgModifyPwd.qss",
              "Rigwright/CDeviceUpgradeDlg.qss", "Rosterly/ACSCommon/CDevCfgBackground.qss"}) {
            EXPECT_TRUE(fs::exists(skins / skin / sheet)) << skin << "/" << sheet;
        }
    }
}

// The selectors of a style sheet's rules, comments left out.
std::vector<std::string> Selectors(const std::string& sheet) {
    const std::string text = std::regex_replace(sheet, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    const std::regex rule(R"(([^{}]*)\{[^}]*\})");
    std::vector<std::string> selectors;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rule); it != std::sregex_iterator(); ++it) {
        std::stringstream list((*it)[1].str());
        for (std::string one; std::getline(list, one, ',');) selectors.push_back(one);
    }
    return selectors;
}

bool IsSheet(const fs::path& path) {
    const std::string name = path.filename().string();
    for (const char* end : {".qss", ".css", ".qss.in", ".css.in"}) {
        const std::string e = end;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// A ":focus" rule matches a click's focus too: every one names the
// keyboard's mark (KBGui/KBFocusRing.h), in the skins' sheets and in the
// sheets the sources and forms hold, so that no focus sign shows before
// the window has had keyboard use, as with plain Qt.
TEST(AppFolderSkinTest, EveryFocusRuleWaitsForKeyboardUse) {
    const fs::path source = fs::canonical(kbtest::SourcePath("."));
    // A rule in a string of a source, or in a form's styleSheet property.
    const std::regex inCode(R"re("[^"]*:focus[^"]*\{)re");
    const std::regex inForm(R"re(:focus[^<]*\{)re");
    std::vector<std::string> bare;
    int rules = 0;
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        if (it->is_directory()) {
            if (name.front() == '.' || name == "tests" || fs::exists(path / "CMakeCache.txt"))
                it.disable_recursion_pending();
            continue;
        }
        const std::string where = fs::relative(path, source).generic_string();
        if (IsSheet(path)) {
            for (const std::string& selector : Selectors(ReadFile(path))) {
                if (selector.find(":focus") == std::string::npos) continue;
                ++rules;
                if (selector.find("[keyboardFocus=\"true\"]") == std::string::npos)
                    bare.push_back(where + ":" + selector);
            }
            continue;
        }
        const std::string ext = path.extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".ui") continue;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (line.find(":focus") == std::string::npos ||
                !std::regex_search(line, ext == ".ui" ? inForm : inCode))
                continue;
            ++rules;
            if (line.find("keyboardFocus") == std::string::npos) bare.push_back(where + ": " + line);
        }
    }
    EXPECT_GT(rules, 50);
    std::string list;
    for (const std::string& rule : bare) list += "\n  " + rule;
    EXPECT_TRUE(bare.empty()) << bare.size() << " focus rules show for a click too:" << list;
}

}  // namespace
