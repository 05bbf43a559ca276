// Reads the application's sources and writes what the wiring check
// (`murrex --check-wiring`) compares with the running start-up:
//
//   - every hook struct of Classes/ (a struct or class whose name matches
//     the pattern given, "Hooks", "Services", "Environment"...) with its
//     hook fields: the std::function members (also through a `using` alias
//     of std::function) and the raw pointers. For each struct the output
//     has a function that names the fields a given instance leaves unset;
//   - the hooks that are filled through a static function instead of a
//     struct field: a static (or namespace-scope) `setXxx(...)` taking a
//     std::function, and a static accessor returning a std::function
//     reference (`static std::function<...>& xxx();`, assigned through
//     `xxx() = ...`). An accessor is read at run time; a setter is known
//     installed by a call from Classes/ or app/ with something to install
//     (not `{}` or nullptr), and its first such call is named;
//   - every screen name that code of Classes/ or app/ asks the router for:
//     the string literal first argument of `show(...)`,
//     `showOrSay(router, ...)`, `showScreen(...)` and `make(...)`, with the
//     file and line asking.
//
// Usage: murrex_wiring_scan SOURCE_ROOT STRUCT_REGEX OUT.h OUT.cpp
// An output is rewritten only when its text changes, so an edit elsewhere in
// Classes/ recompiles nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct HookStruct {
    std::string qualified; // murrex::calls::CallHooks
    std::string shown;     // CallHooks, MurrexAppDelegate::Services
    std::string header;    // Classes/calls/control/CallHooks.h
    std::vector<std::string> fields;
};

struct Asked {
    std::string name;
    std::string where;
};

// A hook filled through a static function.
struct StaticHook {
    std::string shown;     // LocalNotification::setSleepQuery, TabController::groupUnreadTotal
    std::string qualified; // murrex::TabController::groupUnreadTotal (accessors: called at run time)
    std::string function;  // setSleepQuery, groupUnreadTotal
    std::string header;
    bool accessor { false };
    std::string installedAt; // setters: the first call installing something
};

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Comments become spaces and literals keep their quotes with blanks inside,
// so braces and semicolons in them count for nothing; newlines stay, so line
// numbers stay true.
std::string blankCommentsAndLiterals(const std::string& text)
{
    std::string out = text;
    size_t i = 0;
    const size_t n = text.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    while (i < n) {
        if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find('\n', i);
            end = end == std::string::npos ? n : end;
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (text[i] == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            size_t open = text.find('(', i + 2);
            if (open == std::string::npos) {
                ++i;
                continue;
            }
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            size_t end = text.find(close, open);
            end = end == std::string::npos ? n : end + close.size();
            blank(i + 2, end - 1);
            i = end;
        } else if (text[i] == '"' || text[i] == '\'') {
            // A digit separator (1'000) is no literal.
            if (text[i] == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))) {
                ++i;
                continue;
            }
            const char quote = text[i];
            size_t k = i + 1;
            while (k < n && text[k] != quote && text[k] != '\n') {
                if (text[k] == '\\')
                    ++k;
                ++k;
            }
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    // Preprocessor lines declare nothing the scan reads.
    size_t lineStart = 0;
    while (lineStart < n) {
        size_t lineEnd = out.find('\n', lineStart);
        lineEnd = lineEnd == std::string::npos ? n : lineEnd;
        const size_t first = out.find_first_not_of(" \t", lineStart);
        if (first < lineEnd && out[first] == '#') {
            // A directive may go on over backslash-ended lines.
            while (lineEnd < n && lineEnd > 0 && out[lineEnd - 1] == '\\') {
                size_t next = out.find('\n', lineEnd + 1);
                lineEnd = next == std::string::npos ? n : next;
            }
            blank(first, lineEnd);
        }
        lineStart = lineEnd + 1;
    }
    return out;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The text of a scope with every nested brace pair emptied: "{ ... }".
std::string flattenBody(const std::string& body)
{
    std::string out;
    int depth = 0;
    for (char c : body) {
        if (c == '{') {
            if (depth == 0)
                out += '{';
            ++depth;
        } else if (c == '}') {
            --depth;
            if (depth == 0)
                out += '}';
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

size_t matchingBrace(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// The hook fields of a flattened struct body.
std::vector<std::string> hookFields(const std::string& flat, const std::set<std::string>& functionAliases)
{
    // Member functions end with a body, data members with ';' (a brace
    // initializer "{ nullptr }" is flattened to "{}" first).
    std::string text = std::regex_replace(flat, std::regex(R"(\{\}\s*;)"), ";");
    text = std::regex_replace(text, std::regex(R"(\{\})"), ";");
    text = std::regex_replace(text, std::regex(R"(\b(public|private|protected)\s*:(?!:))"), ";");
    std::vector<std::string> fields;
    static const std::regex function(R"(^(?:mutable\s+)?std::function\s*<[\s\S]*>\s*(\w+)(?:\s*=[\s\S]*)?$)");
    static const std::regex pointer(R"(^(?:const\s+)?[A-Za-z_][\w:]*(?:<[^;]*>)?\s*\*\s*(?:const\s+)?(\w+)(?:\s*=[\s\S]*)?$)");
    static const std::regex aliased(R"(^([A-Za-z_][\w:]*)\s+(\w+)(?:\s*=[\s\S]*)?$)");
    std::stringstream in(text);
    std::string statement;
    while (std::getline(in, statement, ';')) {
        statement = trim(statement);
        if (statement.empty() || statement.starts_with("static ") || statement.starts_with("using ") || statement.starts_with("friend ")
            || statement.starts_with("struct ") || statement.starts_with("class ") || statement.starts_with("enum ")
            || (statement.find('(') != std::string::npos && !statement.starts_with("std::function") && !statement.starts_with("mutable std::function")))
            continue;
        std::smatch m;
        if (std::regex_match(statement, m, function) || std::regex_match(statement, m, pointer)) {
            fields.push_back(m[1]);
        } else if (std::regex_match(statement, m, aliased)) {
            std::string type = m[1];
            if (auto colon = type.rfind("::"); colon != std::string::npos)
                type = type.substr(colon + 2);
            if (functionAliases.contains(type))
                fields.push_back(m[2]);
        }
    }
    return fields;
}

// Walks one header's scopes: namespaces and classes are named, every other
// brace pair is skipped.
// One declaration statement of a namespace or class scope: is it a static
// setter or accessor hook?
void staticHookOf(const std::string& statement, const std::vector<std::pair<std::string, bool>>& scopes, const std::string& header,
    const std::set<std::string>& aliases, std::vector<StaticHook>& out)
{
    const std::string text = std::regex_replace(trim(statement), std::regex(R"(\s+)"), " ");
    bool inClass = !scopes.empty() && scopes.back().second;
    static const std::regex setter(R"(^(static )?(?:inline )?void (set\w+) ?\((.*)\)$)");
    static const std::regex accessor(R"(^static (?:std::function ?<.*>|(\w+)) ?& ?(\w+) ?\( ?\)$)");
    // Every parameter is a function: a setter that also takes an item or a
    // title (a button's action) fills no hook of the run.
    auto takesFunctions = [&](const std::string& params) {
        std::vector<std::string> list(1);
        int depth = 0;
        for (char ch : params) {
            depth += (ch == '<' || ch == '(') - (ch == '>' || ch == ')');
            if (ch == ',' && depth == 0)
                list.emplace_back();
            else
                list.back() += ch;
        }
        for (auto param : list) {
            param = trim(param);
            if (param.starts_with("const "))
                param = param.substr(6);
            std::smatch type;
            if (!std::regex_search(param, type, std::regex(R"(^(std::function|\w+))")))
                return false;
            if (type[1] != "std::function" && !aliases.contains(type[1]))
                return false;
        }
        return true;
    };
    StaticHook hook;
    std::smatch m;
    if (std::regex_match(text, m, setter) && (inClass ? m[1].matched : !m[1].matched) && takesFunctions(m[3])) {
        hook.function = m[2];
    } else if (inClass && std::regex_match(text, m, accessor) && (!m[1].matched || aliases.contains(m[1]))) {
        hook.function = m[2];
        hook.accessor = true;
    } else {
        return;
    }
    for (const auto& [name, isClass] : scopes) {
        hook.qualified += name + "::";
        if (isClass)
            hook.shown += name + "::";
    }
    hook.qualified += hook.function;
    hook.shown += hook.function;
    hook.header = header;
    out.push_back(std::move(hook));
}

void scanHeader(const fs::path& root, const fs::path& file, const std::regex& structPattern, const std::set<std::string>& aliases,
    std::vector<HookStruct>& out, std::vector<StaticHook>& statics)
{
    const std::string text = blankCommentsAndLiterals(readText(file));
    static const std::regex namespaceHead(R"((?:^|[;{}])\s*(?:inline\s+)?namespace\s+([\w:]+)\s*$)");
    static const std::regex classHead(R"((?:^|[;{}])\s*(?:template\s*<[^;{}]*>\s*)?(struct|class)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?\s*(?::[^;{}()]*)?$)");
    struct Scope {
        std::string name; // empty: not a namespace or class
        bool isClass { false };
    };
    std::vector<Scope> stack;
    size_t statementStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';') {
            std::vector<std::pair<std::string, bool>> scopes;
            bool named = true;
            for (const auto& sc : stack) {
                named = named && !sc.name.empty();
                scopes.emplace_back(sc.name, sc.isClass);
            }
            if (named)
                staticHookOf(text.substr(statementStart, i - statementStart), scopes, fs::relative(file, root).generic_string(), aliases, statics);
            statementStart = i + 1;
        } else if (c == '{') {
            std::string head = text.substr(statementStart, i - statementStart);
            std::smatch m;
            Scope scope;
            if (std::regex_search(head, m, namespaceHead)) {
                scope.name = m[1];
            } else if (std::regex_search(head, m, classHead) && head.find("enum") == std::string::npos) {
                scope.name = m[2];
                scope.isClass = true;
                if (std::regex_search(scope.name, structPattern)) {
                    size_t close = matchingBrace(text, i);
                    if (close != std::string::npos) {
                        HookStruct hook;
                        for (const auto& s : stack)
                            if (!s.name.empty()) {
                                hook.qualified += s.name + "::";
                                if (s.isClass)
                                    hook.shown += s.name + "::";
                            }
                        hook.qualified += scope.name;
                        hook.shown += scope.name;
                        hook.header = fs::relative(file, root).generic_string();
                        // A class's fields are private unless it says otherwise:
                        // only structs are read.
                        hook.fields = hookFields(flattenBody(text.substr(i + 1, close - i - 1)), aliases);
                        if (m[1] == "struct" && !hook.fields.empty())
                            out.push_back(std::move(hook));
                    }
                }
            }
            if (scope.name.empty()) {
                // Bodies that are neither namespaces nor classes are skipped
                // whole: nothing inside them declares a hook struct.
                size_t close = matchingBrace(text, i);
                if (close == std::string::npos)
                    break;
                i = close;
                statementStart = i + 1;
                continue;
            }
            stack.push_back(scope);
            statementStart = i + 1;
        } else if (c == '}') {
            if (!stack.empty())
                stack.pop_back();
            statementStart = i + 1;
        } else if (c == ':' && i + 1 < text.size() && text[i + 1] != ':' && (i == 0 || text[i - 1] != ':')) {
            // "public:" ends a head too.
            std::string head = trim(text.substr(statementStart, i - statementStart));
            if (head == "public" || head == "private" || head == "protected")
                statementStart = i + 1;
        }
    }
}

void collectAliases(const std::string& text, std::set<std::string>& aliases)
{
    static const std::regex alias(R"(\busing\s+(\w+)\s*=\s*std::function\s*<)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), alias); it != std::sregex_iterator(); ++it)
        aliases.insert((*it)[1]);
}

void scanAsked(const fs::path& root, const fs::path& file, std::vector<Asked>& out)
{
    const std::string text = readText(file);
    // Comments do not ask for anything; literals must stay for this scan.
    const std::string code = blankCommentsAndLiterals(text);
    static const std::regex call(R"re(\b(?:show|showOrSay|showScreen|make)\s*\(\s*(?:[\w\->\.\*]+\s*,\s*)?"([A-Za-z][\w:]*)")re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        // Inside a comment or a literal the blanked copy shows no call.
        if (code.compare(at, 4, text, at, 4) != 0)
            continue;
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        out.push_back({ (*it)[1], fs::relative(file, root).generic_string() + ":" + std::to_string(line) });
    }
}

// The first call of a static setter that installs something (not `{}`,
// nullptr or nothing): "app/ShellServices.cpp:63".
void findInstalls(const fs::path& root, const fs::path& file, std::vector<StaticHook>& hooks)
{
    const std::string code = blankCommentsAndLiterals(readText(file));
    for (auto& hook : hooks) {
        if (hook.accessor || !hook.installedAt.empty() || code.find(hook.function) == std::string::npos)
            continue;
        const std::regex call("\\b" + hook.function + R"(\s*\(\s*([^)]{0,7}))");
        for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            const size_t lineStart = code.rfind('\n', at) == std::string::npos ? 0 : code.rfind('\n', at) + 1;
            // A declaration or the definition names a return type first.
            const std::string before = code.substr(lineStart, at - lineStart);
            if (std::regex_search(before, std::regex(R"(\bvoid\b)")))
                continue;
            const std::string argument = (*it)[1];
            if (argument.empty() || argument.starts_with("{}") || argument.starts_with("{ }") || argument.starts_with("nullptr"))
                continue;
            const size_t line = 1 + static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            hook.installedAt = fs::relative(file, root).generic_string() + ":" + std::to_string(line);
            break;
        }
    }
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

bool writeIfChanged(const fs::path& path, const std::string& text)
{
    if (fs::exists(path) && readText(path) == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SOURCE_ROOT STRUCT_REGEX OUT.h OUT.cpp\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    const std::regex structPattern(argv[2]);
    std::vector<fs::path> headers, sources;
    for (const auto& entry : fs::recursive_directory_iterator(root / "Classes")) {
        if (!entry.is_regular_file())
            continue;
        const auto ext = entry.path().extension();
        if (ext == ".h")
            headers.push_back(entry.path());
        if (ext == ".h" || ext == ".cpp")
            sources.push_back(entry.path());
    }
    // The start-up in app/ asks for screens and installs hooks too (its
    // generator and the waiting list, which only names things, aside).
    if (fs::is_directory(root / "app"))
        for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
            const auto ext = entry.path().extension();
            const auto relative = fs::relative(entry.path(), root).generic_string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp") && !relative.starts_with("app/generator/")
                && relative != "app/WaitingList.cpp")
                sources.push_back(entry.path());
        }
    std::sort(headers.begin(), headers.end());
    std::sort(sources.begin(), sources.end());

    std::set<std::string> aliases;
    for (const auto& h : headers)
        collectAliases(blankCommentsAndLiterals(readText(h)), aliases);
    std::vector<HookStruct> hooks;
    std::vector<StaticHook> statics;
    for (const auto& h : headers)
        scanHeader(root, h, structPattern, aliases, hooks, statics);
    std::vector<Asked> asked;
    for (const auto& s : sources) {
        scanAsked(root, s, asked);
        findInstalls(root, s, statics);
    }

    std::set<std::string> includes;
    for (const auto& h : hooks)
        includes.insert(h.header);
    for (const auto& h : statics)
        if (h.accessor)
            includes.insert(h.header);

    std::ostringstream header;
    header << "// Generated by murrex_wiring_scan from Classes/: do not edit.\n#pragma once\n\n";
    for (const auto& inc : includes)
        header << "#include \"" << inc << "\"\n";
    header << "\n#include <string>\n#include <vector>\n\nnamespace murrex::app::wiring {\n\n"
              "// One hook struct of Classes/ as the sources declare it.\n"
              "struct HookStructInfo {\n    const char* name;\n    const char* header;\n    std::vector<const char*> fields;\n};\n"
              "// A screen name some code asks the router for, and where.\n"
              "struct AskedScreen {\n    const char* name;\n    const char* where;\n};\n\n"
              "// A hook filled through a static function: an accessor is read now;\n"
              "// a setter is set when some call installs it (installedAt).\n"
              "struct StaticHookInfo {\n    const char* name;\n    const char* header;\n    bool (*isSet)();\n    const char* installedAt;\n};\n\n"
              "const std::vector<HookStructInfo>& hookStructs();\n"
              "const std::vector<AskedScreen>& askedScreens();\n"
              "const std::vector<StaticHookInfo>& staticHooks();\n\n"
              "// The fields an instance leaves unset (empty functions, null pointers).\n";
    for (const auto& h : hooks)
        header << "std::vector<std::string> unsetFields(const " << h.qualified << "& hooks);\n";
    header << "\n}\n";

    std::ostringstream source;
    source << "// Generated by murrex_wiring_scan from Classes/: do not edit.\n#include \"WiringFields.h\"\n\nnamespace murrex::app::wiring {\n\n";
    source << "const std::vector<HookStructInfo>& hookStructs()\n{\n    static const std::vector<HookStructInfo> structs {\n";
    for (const auto& h : hooks) {
        source << "        { " << quoted(h.shown) << ", " << quoted(h.header) << ", {";
        for (size_t i = 0; i < h.fields.size(); ++i)
            source << (i ? ", " : " ") << quoted(h.fields[i]);
        source << " } },\n";
    }
    source << "    };\n    return structs;\n}\n\n";
    source << "const std::vector<AskedScreen>& askedScreens()\n{\n    static const std::vector<AskedScreen> asked {\n";
    for (const auto& a : asked)
        source << "        { " << quoted(a.name) << ", " << quoted(a.where) << " },\n";
    source << "    };\n    return asked;\n}\n\n";
    source << "const std::vector<StaticHookInfo>& staticHooks()\n{\n    static const std::vector<StaticHookInfo> hooks {\n";
    for (const auto& h : statics) {
        std::string isSet = h.accessor ? "[] { return bool(" + h.qualified + "()); }"
                                       : std::string("[] { return ") + (h.installedAt.empty() ? "false" : "true") + "; }";
        source << "        { " << quoted(h.shown) << ", " << quoted(h.header) << ", " << isSet << ", " << quoted(h.installedAt) << " },\n";
    }
    source << "    };\n    return hooks;\n}\n";
    for (const auto& h : hooks) {
        source << "\nstd::vector<std::string> unsetFields(const " << h.qualified << "& hooks)\n{\n    std::vector<std::string> unset;\n";
        for (const auto& f : h.fields)
            source << "    if (!hooks." << f << ")\n        unset.emplace_back(" << quoted(f) << ");\n";
        source << "    return unset;\n}\n";
    }
    source << "\n}\n";

    if (!writeIfChanged(argv[3], header.str()) || !writeIfChanged(argv[4], source.str())) {
        std::fprintf(stderr, "%s: cannot write the outputs\n", argv[0]);
        return 1;
    }
    return 0;
}
