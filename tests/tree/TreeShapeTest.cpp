// The tree's shape, read from its files: each registered class has a header of its own named after
// it, no source file grows past a size a reader can hold, and the README's layout names every folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxSourceLines = 700;
const char* const kLayers[] = {"engine", "net", "services", "game"};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class F>
void ForEachSource(F&& f) {
    const fs::path root = ORVA_SOURCE_DIR;
    for (const char* top : kLayers)
        for (auto& e : fs::recursive_directory_iterator(root / top)) {
            auto ext = e.path().extension();
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                f(e.path(), fs::relative(e.path(), root));
        }
}

// Empty when the header is shaped right; otherwise what is wrong. A header declaring a class that
// registers itself (static Bind) holds that one class, and is named after it.
std::string RegistrationShapeFault(const std::string& stem, const std::string& text) {
    static const std::regex bind(R"(static\s+void\s+Bind\s*\(\s*\)\s*;)");
    auto n = std::distance(std::sregex_iterator(text.begin(), text.end(), bind), std::sregex_iterator());
    if (n == 0) return {};
    if (n > 1) return std::to_string(n) + " registered classes";
    const std::regex named("\\b(class|struct)\\s+" + stem + "\\b[^;]*\\{");
    if (!std::regex_search(text, named)) return "its registered class is not named " + stem;
    return {};
}

TEST(TreeShape, RegistrationShapeFaultsAreCaught) {
    struct Case {
        const char* name;
        const char* stem;
        const char* text;
        bool fault;
    };
    const Case cases[] = {
        {"one class named after the file", "Button",
         "class Button : public Selectable {\n  public:\n    static void Bind();\n};", false},
        {"a nested type before Bind", "Gun",
         "class Gun : public Component {\n  public:\n    enum class Mode { A };\n    static void Bind();\n};",
         false},
        {"no registered class", "Helpers", "struct Padding { float left; };", false},
        {"two registered classes", "Canvas",
         "class Canvas : public Component { static void Bind(); };\n"
         "class CanvasGroup : public Component { static void Bind(); };",
         true},
        {"registered class named otherwise", "Selectable",
         "class Toggle : public Selectable {\n    static void Bind();\n};", true},
        {"the name only forward-declared", "Image", "class Image;\nclass Graphic { static void Bind(); };",
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(!RegistrationShapeFault(c.stem, c.text).empty(), c.fault) << c.name;
}

TEST(TreeShape, EveryRegisteredClassHasItsOwnHeader) {
    int headers = 0;
    ForEachSource([&](const fs::path& path, const fs::path& rel) {
        if (path.extension() != ".h") return;
        ++headers;
        std::string fault = RegistrationShapeFault(path.stem().string(), ReadFile(path));
        EXPECT_TRUE(fault.empty()) << rel.generic_string() << ": " << fault;
    });
    EXPECT_GT(headers, 200);  // the tree was found
}

TEST(TreeShape, NoSourceFileIsOverTheLineLimit) {
    ForEachSource([](const fs::path& path, const fs::path& rel) {
        std::ifstream in(path);
        size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        EXPECT_LE(lines, kMaxSourceLines) << rel.generic_string() << ": split it along its sections";
    });
}

TEST(TreeShape, ReadmeLayoutNamesEveryFolder) {
    const std::string readme = ReadFile(fs::path(ORVA_SOURCE_DIR) / "README.md");
    auto from = readme.find("## Layout");
    ASSERT_NE(from, std::string::npos);
    auto to = readme.find("\n## ", from + 1);
    const std::string layout = readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
    for (const char* top : kLayers)
        for (auto& e : fs::directory_iterator(fs::path(ORVA_SOURCE_DIR) / top)) {
            if (!e.is_directory()) continue;
            std::string name = e.path().filename().string() + "/";
            EXPECT_NE(layout.find(name), std::string::npos)
                << top << "/" << name << " is missing from the README";
        }
}

}  // namespace
