// The bundle service sits between system/ (below) and the screens and the app (above). These
// tests read every #include "Classes/..." line of Classes/ and check that it stays so: nothing
// below includes a bundles header, no circle of files (a header and its source counted as one)
// runs through bundles/, no circle of folders either, and bundles/ reaches neither System nor
// the scene manager. Beside them: no function of bundles/ is longer than 80 lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kClasses = fs::path(TREL_SOURCE_DIR) / "Classes";

struct Source {
    std::string path;  // relative to the source tree, e.g. "Classes/bundles/Catalogue.cpp"
    std::vector<std::string> includes;  // the "Classes/..." ones, as written
    std::string text;
};

const std::vector<Source>& sources() {
    static const std::vector<Source> all = [] {
        std::vector<Source> out;
        const std::regex include(R"(^\s*#\s*include\s*"(Classes/[^"]+)\")");
        for (const auto& entry : fs::recursive_directory_iterator(kClasses)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            Source s;
            s.path = fs::relative(entry.path(), TREL_SOURCE_DIR).generic_string();
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                s.text += line + "\n";
                std::smatch m;
                if (std::regex_search(line, m, include)) s.includes.push_back(m[1]);
            }
            out.push_back(std::move(s));
        }
        std::sort(out.begin(), out.end(),
                  [](const Source& a, const Source& b) { return a.path < b.path; });
        return out;
    }();
    return all;
}

bool inFolder(const std::string& path, const std::string& folder) {
    return path.rfind("Classes/" + folder + "/", 0) == 0;
}

// A file's unit: its path without the extension (a header and its source are one unit).
std::string unitOf(const std::string& path) {
    return path.substr(0, path.rfind('.'));
}

// A file's folder below Classes/ ("bundles", "games/music", "" for Classes/ itself).
std::string folderOf(const std::string& path) {
    const std::string dir = fs::path(path).parent_path().generic_string();
    return dir == "Classes" ? "" : dir.substr(std::string("Classes/").size());
}

using Graph = std::map<std::string, std::set<std::string>>;

// The strongly connected groups of `graph` with more than one member (Tarjan).
std::vector<std::set<std::string>> circles(const Graph& graph) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::set<std::string>> found;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (const auto edges = graph.find(v); edges != graph.end()) {
            for (const std::string& w : edges->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        if (low[v] != index[v]) return;
        std::set<std::string> group;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            group.insert(w);
        } while (w != v);
        if (group.size() > 1) found.push_back(std::move(group));
    };
    for (const auto& [v, edges] : graph)
        if (!index.count(v)) visit(v);
    return found;
}

std::string listed(const std::set<std::string>& group) {
    std::string out;
    for (const std::string& member : group) out += "\n  " + member;
    return out;
}

TEST(IncludeRules, SourcesAreFound) {
    EXPECT_GT(sources().size(), 100u);
    EXPECT_TRUE(std::any_of(sources().begin(), sources().end(), [](const Source& s) {
        return s.path == "Classes/bundles/MediaBundles.h";
    }));
}

TEST(IncludeRules, NothingInSystemOrPlatformIncludesABundlesHeader) {
    for (const Source& s : sources()) {
        if (!inFolder(s.path, "system") && !inFolder(s.path, "platform")) continue;
        for (const std::string& included : s.includes)
            EXPECT_FALSE(included.rfind("Classes/bundles/", 0) == 0 ||
                         included.rfind("Classes/app/", 0) == 0)
                << s.path << " includes " << included;
    }
}

TEST(IncludeRules, NoCircleOfFilesRunsThroughBundles) {
    Graph graph;
    for (const Source& s : sources()) {
        graph[unitOf(s.path)];
        for (const std::string& included : s.includes)
            if (unitOf(included) != unitOf(s.path)) graph[unitOf(s.path)].insert(unitOf(included));
    }
    for (const auto& group : circles(graph)) {
        const bool throughBundles = std::any_of(
            group.begin(), group.end(),
            [](const std::string& unit) { return unit.rfind("Classes/bundles/", 0) == 0; });
        EXPECT_FALSE(throughBundles)
            << "a circle of includes runs through bundles/:" << listed(group);
    }
}

TEST(IncludeRules, NoCircleOfFoldersRunsThroughBundles) {
    Graph graph;
    for (const Source& s : sources())
        for (const std::string& included : s.includes)
            if (folderOf(included) != folderOf(s.path))
                graph[folderOf(s.path)].insert(folderOf(included));
    for (const auto& group : circles(graph))
        EXPECT_EQ(group.count("bundles"), 0u)
            << "folders that include each other:" << listed(group);
}

TEST(IncludeRules, BundlesReachNeitherSystemNorTheSceneManager) {
    for (const Source& s : sources()) {
        if (!inFolder(s.path, "bundles")) continue;
        EXPECT_EQ(s.text.find("System::getInstance"), std::string::npos) << s.path;
        EXPECT_EQ(s.text.find("SceneManager"), std::string::npos) << s.path;
        for (const std::string& included : s.includes)
            EXPECT_NE(included, "Classes/system/System.h") << s.path;
    }
}

// The code of a source without comments, string and character literals (their line breaks
// kept), so braces can be counted.
std::string codeOf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') out += '\n';
            ++i;
        } else if (c == 'R' && text.compare(i, 3, "R\"(") == 0) {
            const size_t end = text.find(")\"", i + 3);
            out.append(static_cast<size_t>(std::count(text.begin() + i, text.begin() + end, '\n')),
                       '\n');
            out += "\"\"";
            i = end + 1;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            out += "\"\"";
        } else {
            out += c;
        }
    }
    return out;
}

// Lines of every function body (the outermost braces whose statement has a parameter list and
// is no control statement, type or namespace), longest first: (lines, "file:line").
std::vector<std::pair<int, std::string>> functionLengths(const Source& s) {
    static const std::regex notAFunction(
        R"(^\s*(\}?\s*else\b|if\b|for\b|while\b|switch\b|catch\b|do\b|try\b|namespace\b|class\b|struct\b|enum\b|union\b|extern\b))");
    struct Open {
        bool function;
        int line;
    };
    std::vector<Open> open;
    std::vector<std::pair<int, std::string>> lengths;
    std::string statement;
    int line = 1;
    for (const char c : codeOf(s.text)) {
        if (c == '\n') ++line;
        if (c == '{') {
            const bool inFunction =
                std::any_of(open.begin(), open.end(), [](const Open& o) { return o.function; });
            const std::string head = statement.substr(0, statement.find('('));
            const bool function = !inFunction && statement.find(')') != std::string::npos &&
                                  head.find('=') == std::string::npos &&
                                  !std::regex_search(statement, notAFunction);
            open.push_back({function, line});
            statement.clear();
        } else if (c == '}') {
            if (!open.empty() && open.back().function)
                lengths.emplace_back(line - open.back().line + 1,
                                     s.path + ":" + std::to_string(open.back().line));
            if (!open.empty()) open.pop_back();
            statement.clear();
        } else if (c == ';') {
            statement.clear();
        } else {
            statement += c;
        }
    }
    std::sort(lengths.rbegin(), lengths.rend());
    return lengths;
}

TEST(BundleCode, NoFunctionIsLongerThanEightyLines) {
    size_t measured = 0;
    for (const Source& s : sources()) {
        if (!inFolder(s.path, "bundles")) continue;
        for (const auto& [lines, where] : functionLengths(s)) {
            ++measured;
            EXPECT_LE(lines, 80) << where;
        }
    }
    EXPECT_GT(measured, 50u);  // the bodies were found at all
}

}  // namespace
