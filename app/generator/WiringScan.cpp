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
//   - the callbacks that a class leaves for its owner to set: every other
//     public std::function member of a class or struct of Classes/ (an
//     `Actions` struct a screen is made with, a screen's `onClose`), not
//     those of a class nested in another's private part. A callback is
//     known set by an assignment in Classes/ or app/ with something to set
//     (`x.field = ...`, `x->field = ...`, `.field = ...` in a designated
//     initializer) to an object of its class or a subclass: the type is
//     read from the declaration of `x` in the file or in the headers its
//     name begins with (`Ref<T> x`, `T& x`, `auto x = make<T>(...)`, through
//     `using` aliases), from the braced initializer's type, or, for an
//     initializer handed to a call, from the names it designates, which
//     only its own type declares all of. Where the file does not say (`auto&
//     x = hooks()`), a set in a file that names the class, or of a name no
//     other callback has, counts; so does a bare set or a member
//     initialiser in its class's own sources. Its first such place is
//     named;
//   - the optional methods of interfaces: every virtual of Classes/ whose
//     body does nothing (empty, or returns a constant), with the number of
//     classes of Classes/ and app/ that override it;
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

// A public std::function member outside the hook structs.
struct Callback {
    std::string owner;   // the outermost class: PurchaseMoreMainViewController
    std::string holder;  // the class that declares it: Actions
    std::string shown;   // PurchaseMoreMainViewController::Actions.makeFeedback
    std::string field;   // makeFeedback
    std::string header;  // Classes/commerce/PurchaseMoreMainViewController.h
    std::string installedAt;
};

// A virtual whose default does nothing.
struct OptionalMethod {
    std::string shown;  // ChatMediaHost::clusterId
    std::string name;   // clusterId
    std::string header;
    int overriders { 0 };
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
std::vector<std::string> hookFields(const std::string& flat, const std::set<std::string>& functionAliases, bool withPointers = true)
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
        if (std::regex_match(statement, m, function) || (withPointers && std::regex_match(statement, m, pointer))) {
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

// The public part of a flattened class body (a struct is public until it
// says otherwise, a class private).
std::string publicPart(const std::string& flat, bool isStruct)
{
    static const std::regex label(R"(\b(public|private|protected)\s*:(?!:))");
    std::string out;
    bool open = isStruct;
    size_t from = 0;
    for (auto it = std::sregex_iterator(flat.begin(), flat.end(), label); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        if (open)
            out += flat.substr(from, at - from) + ";";
        open = (*it)[1] == "public";
        from = at + static_cast<size_t>(it->length(0));
    }
    if (open)
        out += flat.substr(from);
    return out;
}

// Whether a virtual's body does nothing: empty, casts to void only, or a
// return of a constant.
bool doesNothing(const std::string& body)
{
    static const std::regex nothing(
        R"(^\s*(?:\(void\)[^;]*;\s*)*(?:return\s+(?:true|false|nullptr|std::nullopt|\{\s*\}|-?[0-9.]+[fFuUlL]*|"\s*")\s*;\s*)?$)");
    return std::regex_match(body, nothing);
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

// The name of the function a declaration head declares: the identifier
// before its first parameter list.
std::string declaredName(const std::string& head)
{
    int depth = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '<')
            ++depth;
        else if (head[i] == '>')
            --depth;
        else if (head[i] == '(' && depth == 0) {
            size_t end = i;
            while (end > 0 && std::isspace(static_cast<unsigned char>(head[end - 1])))
                --end;
            size_t begin = end;
            while (begin > 0 && (std::isalnum(static_cast<unsigned char>(head[begin - 1])) || head[begin - 1] == '_'))
                --begin;
            return head.substr(begin, end - begin);
        }
    }
    return {};
}

struct HeaderFindings {
    std::vector<HookStruct> hooks;
    std::vector<StaticHook> statics;
    std::vector<Callback> callbacks;
    std::vector<OptionalMethod> optionals;
    // Each class's direct bases, by their last names: a callback a class
    // inherits is set through its subclasses too.
    std::map<std::string, std::set<std::string>> bases;
    // The names each class declares at its own level, by its shown name
    // (PurchaseMoreMainViewController::Actions): what a designated
    // initializer of it may name.
    std::map<std::string, std::set<std::string>> members;
};

// The last names of the bases a class head lists, from its name on: "A
// final : public B, private ns::C<D>" gives B and C.
std::set<std::string> basesOf(const std::string& fromName)
{
    std::set<std::string> out;
    const size_t colon = fromName.find(':');
    if (colon == std::string::npos)
        return out;
    std::string list = fromName.substr(colon + 1);
    // Template arguments name no bases.
    std::string flat;
    int depth = 0;
    for (char c : list) {
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0)
            flat += c;
    }
    static const std::regex base(R"((?:^|,)\s*(?:(?:public|protected|private|virtual)\s+)*(?:\w+::)*(\w+)\s*)");
    for (auto it = std::sregex_iterator(flat.begin(), flat.end(), base); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1]);
    return out;
}

void scanHeader(const fs::path& root, const fs::path& file, const std::regex& structPattern, const std::set<std::string>& aliases,
    HeaderFindings& found)
{
    std::vector<HookStruct>& out = found.hooks;
    std::vector<StaticHook>& statics = found.statics;
    const std::string header = fs::relative(file, root).generic_string();
    const std::string text = blankCommentsAndLiterals(readText(file));
    static const std::regex namespaceHead(R"((?:^|[;{}])\s*(?:inline\s+)?namespace\s+([\w:]+)\s*$)");
    static const std::regex classHead(R"((?:^|[;{}])\s*(?:template\s*<[^;{}]*>\s*)?(struct|class)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?\s*(?::[^;{}()]*)?$)");
    struct Scope {
        std::string name; // empty: not a namespace or class
        bool isClass { false };
        bool inPublic { true }; // a class's members declared here are public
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
                staticHookOf(text.substr(statementStart, i - statementStart), scopes, header, aliases, statics);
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
                const bool isStruct = m[1] == "struct";
                scope.inPublic = isStruct;
                for (const auto& base : basesOf(head.substr(static_cast<size_t>(m.position(2)))))
                    found.bases[scope.name].insert(base);
                size_t close = matchingBrace(text, i);
                bool hookStruct = false;
                if (close != std::string::npos && std::regex_search(scope.name, structPattern)) {
                    HookStruct hook;
                    for (const auto& s : stack)
                        if (!s.name.empty()) {
                            hook.qualified += s.name + "::";
                            if (s.isClass)
                                hook.shown += s.name + "::";
                        }
                    hook.qualified += scope.name;
                    hook.shown += scope.name;
                    hook.header = header;
                    // A class's fields are private unless it says otherwise:
                    // only structs are read.
                    hook.fields = hookFields(flattenBody(text.substr(i + 1, close - i - 1)), aliases);
                    if (isStruct && !hook.fields.empty()) {
                        out.push_back(std::move(hook));
                        hookStruct = true;
                    }
                }
                // A class nested in another's private part is its own.
                const bool reachable = std::ranges::all_of(stack, [](const Scope& s) { return !s.isClass || s.inPublic; });
                if (close != std::string::npos && !hookStruct && reachable) {
                    std::string owner, shown;
                    for (const auto& s : stack)
                        if (s.isClass) {
                            owner = owner.empty() ? s.name : owner;
                            shown += s.name + "::";
                        }
                    owner = owner.empty() ? scope.name : owner;
                    shown += scope.name;
                    const std::string body = text.substr(i + 1, close - i - 1);
                    const std::string flat = flattenBody(body);
                    static const std::regex word(R"(\b[A-Za-z_]\w*\b)");
                    auto& names = found.members[shown];
                    for (auto w = std::sregex_iterator(flat.begin(), flat.end(), word); w != std::sregex_iterator(); ++w)
                        names.insert(w->str());
                    for (auto& field : hookFields(publicPart(flat, isStruct), aliases, false)) {
                        // A default given where it is declared sets it.
                        const std::regex initialised("\\b" + field + R"(\s*(?:\{\s*[^\s}]|=\s*(?!nullptr|\{\s*\})[^\s;]))");
                        const bool atDeclaration = std::regex_search(body, initialised);
                        found.callbacks.push_back({ owner, scope.name, shown + "." + field, field, header, atDeclaration ? header : "" });
                    }
                }
            }
            if (scope.name.empty()) {
                // A virtual of a class whose body does nothing is an
                // optional method of an interface.
                const std::string declaration = std::regex_replace(trim(head), std::regex(R"(\s+)"), " ");
                if (!stack.empty() && stack.back().isClass && declaration.starts_with("virtual ") && declaration.find('~') == std::string::npos
                    && !std::regex_search(declaration, std::regex(R"(\b(override|final)\b)"))) {
                    size_t close = matchingBrace(text, i);
                    const std::string name = declaredName(declaration);
                    if (close != std::string::npos && !name.empty() && doesNothing(text.substr(i + 1, close - i - 1))) {
                        std::string shown;
                        for (const auto& s : stack)
                            if (s.isClass)
                                shown += s.name + "::";
                        found.optionals.push_back({ shown + name, name, header, 0 });
                    }
                }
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
            if (head == "public" || head == "private" || head == "protected") {
                statementStart = i + 1;
                if (!stack.empty())
                    stack.back().inPublic = head == "public";
            }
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

bool identifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// One member set of a source (`x.field = f`, `x->field = f`, `.field = f`
// in a designated initializer) and what the source says of the object set:
// its type, "this" for the class's own object (`this->`, `self->`), or ""
// when the source does not say (a value a call returns, an `auto` made
// elsewhere).
struct MemberSet {
    std::string field;
    size_t line { 0 };
    std::string receiver; // the variable set through, "" for an initializer
    std::string type;
    bool known { false };
    // A designated initializer of a type the file does not name (`f({ .a =
    // x, .b = y })`): every name it designates, which only its own type
    // declares all of.
    std::vector<std::string> designators;
};

// What one source file sets and overrides, read once.
struct SourceFacts {
    std::string path;
    std::set<std::string> words;
    // Every member set with something, in the file's order.
    std::vector<MemberSet> memberSets;
    // Bare sets (`x = f` at a statement's start) and member initialisers
    // (`: x(f)`, `, x(f)`): a class's own sources set its own callbacks so.
    std::map<std::string, size_t> ownSets;
    // The functions it declares `override`, with how many times.
    std::map<std::string, int> overrides;
    // The variables and members it declares, with their types ("" for an
    // `auto` the file does not make), each at its place.
    std::map<std::string, std::vector<std::pair<size_t, std::string>>> declared;
    // Its type aliases (`using Impl = StoreConnection;`).
    std::map<std::string, std::string> aliases;
};

bool isKeyword(const std::string& word)
{
    static const std::set<std::string> keywords { "return", "else", "case", "goto", "delete", "new", "throw", "typename", "using",
        "namespace", "struct", "class", "enum", "decltype", "sizeof", "operator", "public", "private", "protected", "virtual", "static",
        "const", "constexpr", "inline", "mutable", "volatile", "extern", "friend", "template", "co_return", "co_await", "if", "while",
        "for", "switch", "do", "not", "and", "or", "override", "final", "noexcept", "default" };
    return keywords.contains(word);
}

// The type a declaration names: the pointee of a smart pointer or an
// optional, else the type itself.
std::string declaredType(const std::string& type, const std::string& arguments)
{
    static const std::set<std::string> holders { "Ref", "shared_ptr", "unique_ptr", "weak_ptr", "optional" };
    const std::string last = type.substr(type.rfind(':') == std::string::npos ? 0 : type.rfind(':') + 1);
    if (!holders.contains(last) || arguments.size() < 2)
        return type;
    static const std::regex first(R"(^<\s*(?:const\s+)?((?:\w+::)*\w+))");
    std::smatch m;
    return std::regex_search(arguments, m, first) ? std::string(m[1]) : std::string();
}

// Every declaration of a variable, a parameter or a member: "Type name",
// "Type& name", "Ref<Type> name", "auto name = make<Type>(...)".
void indexDeclarations(const std::string& code, SourceFacts& facts)
{
    static const std::regex declaration(
        R"(\b((?:[A-Za-z_]\w*::)*[A-Za-z_]\w*)\s*(<(?:[^<>;{}()]|<[^<>;{}()]*>)*>)?\s*[&*]*\s*\b([A-Za-z_]\w*)\s*(?=[;,()={\[]|:(?!:)))");
    static const std::regex made(
        R"(^\s*=\s*(?:[\w:]*::)?(?:make|make_shared|make_unique|dynamic_cast|static_cast|dynamic_pointer_cast|static_pointer_cast)\s*<\s*(?:const\s+)?((?:\w+::)*\w+))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), declaration); it != std::sregex_iterator(); ++it) {
        const std::string type = (*it)[1];
        if (isKeyword(type) || isKeyword((*it)[3]))
            continue;
        const size_t at = static_cast<size_t>(it->position(3));
        std::string named;
        if (type == "auto") {
            std::smatch m;
            const size_t after = at + static_cast<size_t>(it->length(3));
            if (std::regex_search(code.cbegin() + static_cast<std::ptrdiff_t>(after),
                    code.cbegin() + static_cast<std::ptrdiff_t>(std::min(code.size(), after + 200)), m, made))
                named = m[1];
        } else {
            named = declaredType(type, (*it)[2]);
        }
        facts.declared[(*it)[3]].emplace_back(at, named);
    }
    static const std::regex alias(R"(\busing\s+(\w+)\s*=\s*(?:typename\s+)?(?:\w+::)*(\w+)\s*;)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), alias); it != std::sregex_iterator(); ++it)
        facts.aliases.emplace((*it)[1], (*it)[2]);
}

// The type of the braced initializer that holds a designated `.field`:
// `Type{ ...`, `Type name { ...`, `Type name = { ...`; "" when a call
// takes it (`f({ .x = ... })`) or a return gives it. `brace` is where the
// initializer opens (npos: none).
std::string initializerType(const std::string& code, size_t dot, size_t& brace)
{
    brace = std::string::npos;
    int depth = 0;
    size_t k = dot;
    while (k > 0) {
        const char c = code[--k];
        if (c == ')' || c == ']' || c == '}') {
            ++depth;
        } else if (c == '(' || c == '[' || c == '{') {
            if (depth-- > 0)
                continue;
            if (c != '{')
                return {};
            brace = k;
            break;
        }
    }
    if (brace == std::string::npos)
        return {};
    auto skipBack = [&](size_t at) {
        while (at > 0 && std::isspace(static_cast<unsigned char>(code[at - 1])))
            --at;
        return at;
    };
    // The identifier path (`a::b`) that ends at `end`.
    auto pathBefore = [&](size_t end, size_t& begin) {
        begin = end;
        while (begin > 0 && (identifierChar(code[begin - 1]) || code[begin - 1] == ':'))
            --begin;
        return code.substr(begin, end - begin);
    };
    size_t end = skipBack(k);
    const bool assigned = end > 0 && code[end - 1] == '=';
    if (assigned)
        end = skipBack(end - 1);
    size_t begin = 0;
    const std::string near = pathBefore(end, begin);
    if (near.empty() || isKeyword(near))
        return {};
    size_t typeBegin = 0;
    const std::string far = pathBefore(skipBack(begin), typeBegin);
    if (!far.empty() && !isKeyword(far) && far != "auto")
        return far;
    return assigned ? std::string() : near;
}

SourceFacts readFacts(const fs::path& root, const fs::path& file)
{
    SourceFacts facts;
    facts.path = fs::relative(file, root).generic_string();
    const std::string code = blankCommentsAndLiterals(readText(file));
    indexDeclarations(code, facts);
    const size_t n = code.size();
    size_t line = 1;
    auto skipSpace = [&](size_t k) {
        while (k < n && std::isspace(static_cast<unsigned char>(code[k])))
            ++k;
        return k;
    };
    auto previousNonSpace = [&](size_t k) -> size_t {
        while (k > 0) {
            --k;
            if (!std::isspace(static_cast<unsigned char>(code[k])))
                return k;
        }
        return std::string::npos;
    };
    // Something to set: not `{}`, `{ }`, nullptr or a comparison.
    auto setsSomething = [&](size_t k) {
        k = skipSpace(k);
        if (k >= n || code[k] == '=')
            return false;
        if (code.compare(k, 7, "nullptr") == 0)
            return false;
        if (code[k] == '{' && skipSpace(k + 1) < n && code[skipSpace(k + 1)] == '}')
            return false;
        return true;
    };
    // What a member set sets the member of.
    auto memberSet = [&](const std::string& field, size_t at, size_t dot) {
        MemberSet set { .field = field, .line = line };
        const size_t before = previousNonSpace(dot);
        if (before != std::string::npos && (code[before] == '{' || code[before] == ',')) {
            size_t brace = 0;
            set.type = initializerType(code, dot, brace);
            set.known = !set.type.empty();
            if (!set.known && brace != std::string::npos) {
                // The names designated at the initializer's own level.
                const size_t close = matchingBrace(code, brace);
                int depth = 0;
                for (size_t k = brace + 1; k < close && close != std::string::npos; ++k) {
                    const char c = code[k];
                    if (c == '(' || c == '[' || c == '{')
                        ++depth;
                    else if (c == ')' || c == ']' || c == '}')
                        --depth;
                    else if (c == '.' && depth == 0) {
                        const size_t prior = previousNonSpace(k);
                        const size_t name = skipSpace(k + 1);
                        size_t nameEnd = name;
                        while (nameEnd < n && identifierChar(code[nameEnd]))
                            ++nameEnd;
                        if (prior != std::string::npos && (code[prior] == '{' || code[prior] == ',') && nameEnd > name
                            && skipSpace(nameEnd) < n && code[skipSpace(nameEnd)] == '=')
                            set.designators.push_back(code.substr(name, nameEnd - name));
                    }
                }
            }
        } else if (before != std::string::npos && identifierChar(code[before])) {
            size_t begin = before + 1;
            while (begin > 0 && identifierChar(code[begin - 1]))
                --begin;
            set.receiver = code.substr(begin, before + 1 - begin);
            if (set.receiver == "this" || set.receiver == "self") {
                set.type = "this";
                set.known = true;
            } else if (auto declared = facts.declared.find(set.receiver); declared != facts.declared.end()) {
                // The nearest declaration before the set, else the first
                // after it (a member a header declares below its use).
                const std::pair<size_t, std::string>* earlier = nullptr;
                const std::pair<size_t, std::string>* later = nullptr;
                for (const auto& place : declared->second) {
                    if (place.first < at)
                        earlier = &place;
                    else if (!later)
                        later = &place;
                }
                set.type = (earlier ? earlier : later)->second;
                set.known = !set.type.empty();
                set.receiver.clear();
            }
        }
        facts.memberSets.push_back(std::move(set));
    };
    for (size_t i = 0; i < n;) {
        if (code[i] == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (!identifierChar(code[i]) || (i > 0 && identifierChar(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && identifierChar(code[end]))
            ++end;
        const std::string word = code.substr(i, end - i);
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            i = end;
            continue;
        }
        facts.words.insert(word);
        const size_t after = skipSpace(end);
        const size_t previous = previousNonSpace(i);
        const char before = previous == std::string::npos ? ';' : code[previous];
        const bool arrow = before == '>' && previous > 0 && code[previous - 1] == '-';
        const bool member = before == '.' || arrow;
        if (after < n && code[after] == '=' && (after + 1 >= n || code[after + 1] != '=') && setsSomething(after + 1)) {
            if (member)
                memberSet(word, i, arrow ? previous - 1 : previous);
            else if (before == ';' || before == '{' || before == '}')
                facts.ownSets.emplace(word, line);
        } else if (after < n && code[after] == '(' && (before == ':' || before == ',') && !(i >= 2 && code[i - 1] == ':' && code[i - 2] == ':')
                   && setsSomething(after + 1) && code[skipSpace(after + 1)] != ')') {
            facts.ownSets.emplace(word, line);
        }
        if (word == "override") {
            // Back over the qualifiers to the parameter list, and the name
            // before it.
            size_t k = i;
            while (k > 0 && code[k - 1] != ')' && code[k - 1] != ';' && code[k - 1] != '{' && code[k - 1] != '}')
                --k;
            if (k > 0 && code[k - 1] == ')') {
                int depth = 0;
                size_t open = k - 1;
                for (;; --open) {
                    if (code[open] == ')')
                        ++depth;
                    else if (code[open] == '(' && --depth == 0)
                        break;
                    if (open == 0)
                        break;
                }
                size_t nameEnd = open;
                while (nameEnd > 0 && std::isspace(static_cast<unsigned char>(code[nameEnd - 1])))
                    --nameEnd;
                size_t nameBegin = nameEnd;
                while (nameBegin > 0 && identifierChar(code[nameBegin - 1]))
                    --nameBegin;
                if (nameBegin < nameEnd)
                    ++facts.overrides[code.substr(nameBegin, nameEnd - nameBegin)];
            }
        }
        i = end;
    }
    return facts;
}

// A member set through a variable the file does not declare (a member of
// the class whose methods it defines) takes its type from the headers of
// the file's folder whose names begin its own: FriendInfoView.h for
// FriendInfoViewTable.cpp.
void resolveThroughHeaders(std::vector<SourceFacts>& sources)
{
    std::map<std::string, const SourceFacts*> byPath;
    for (const auto& facts : sources)
        byPath[facts.path] = &facts;
    for (auto& facts : sources) {
        const fs::path path(facts.path);
        const std::string stem = path.stem().string();
        std::vector<const SourceFacts*> headers;
        for (size_t length = stem.size(); length > 0; --length)
            if (auto it = byPath.find((path.parent_path() / (stem.substr(0, length) + ".h")).generic_string());
                it != byPath.end() && it->second != &facts)
                headers.push_back(it->second);
        for (auto& set : facts.memberSets) {
            if (set.receiver.empty())
                continue;
            for (const auto* header : headers)
                if (auto declared = header->declared.find(set.receiver); declared != header->declared.end()) {
                    set.type = declared->second.front().second;
                    set.known = !set.type.empty();
                    break;
                }
        }
    }
}

// Whether a class is `base` or derives from it.
bool derivesFrom(const std::map<std::string, std::set<std::string>>& bases, const std::string& name, const std::string& base)
{
    std::set<std::string> seen;
    std::vector<std::string> todo { name };
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        if (next == base)
            return true;
        if (!seen.insert(next).second)
            continue;
        if (auto it = bases.find(next); it != bases.end())
            todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    return false;
}

// Where a callback is first set: a set whose object the file shows to be
// of the callback's class (or a subclass), or, where the file does not say,
// a set in a file that names its class or in its class's own sources (the
// header's name and the files named after it: TalkView.cpp,
// TalkViewMedia.cpp); a bare set counts in its own sources.
void findCallbackInstalls(std::vector<SourceFacts>& sources, std::vector<Callback>& callbacks,
    const std::map<std::string, std::set<std::string>>& bases, const std::map<std::string, std::set<std::string>>& members)
{
    resolveThroughHeaders(sources);
    std::map<std::string, std::string> aliases;
    for (const auto& facts : sources)
        aliases.insert(facts.aliases.begin(), facts.aliases.end());
    // A class's own name through its aliases.
    auto canonical = [&](std::string name) {
        for (int hops = 0; hops < 8; ++hops) {
            auto it = aliases.find(name);
            if (it == aliases.end() || it->second == name)
                break;
            name = it->second;
        }
        return name;
    };
    auto isA = [&](const std::string& name, const std::string& base) { return derivesFrom(bases, canonical(name), base); };
    // A name that one callback alone has is that callback's wherever the
    // file does not say what it sets; a shared one ("onClose") only where
    // its class is named.
    std::map<std::string, int> sharing;
    for (const auto& callback : callbacks)
        ++sharing[callback.field];
    for (auto& callback : callbacks) {
        if (!callback.installedAt.empty())
            continue;
        const std::string own = callback.header.substr(0, callback.header.rfind('.'));
        const std::string folder = callback.header.substr(0, callback.header.rfind('/') + 1);
        const bool unique = sharing[callback.field] == 1;
        // The class around a nested holder (PurchaseMoreMainViewController
        // of its Actions), "" for a class of its own.
        const size_t dot = callback.shown.rfind('.');
        const std::string path = callback.shown.substr(0, dot);
        const size_t outerEnd = path.rfind("::");
        const std::string outer = outerEnd == std::string::npos ? std::string() : path.substr(0, outerEnd);
        const std::string outerLast = outer.substr(outer.rfind(':') == std::string::npos ? 0 : outer.rfind(':') + 1);
        std::string certain, likely;
        for (const auto& facts : sources) {
            // The header's own sources, and those named after the class in
            // its folder (NumbersViewController.cpp beside DirectoryScreens.h).
            const bool ownSource = facts.path.starts_with(own)
                || (facts.path.starts_with(folder) && facts.path.find('/', folder.size()) == std::string::npos
                    && (facts.path.compare(folder.size(), callback.owner.size(), callback.owner) == 0
                        || facts.path.compare(folder.size(), callback.holder.size(), callback.holder) == 0));
            const bool named = ownSource || facts.words.contains(callback.owner);
            for (const auto& set : facts.memberSets) {
                if (set.field != callback.field)
                    continue;
                const std::string place = facts.path + ":" + std::to_string(set.line);
                if (!set.known && !set.designators.empty()) {
                    // Only the callback's own type declares every name the
                    // initializer gives.
                    auto declared = members.find(path);
                    if (declared != members.end()
                        && std::ranges::all_of(set.designators, [&](const std::string& d) { return declared->second.contains(d); })) {
                        certain = place;
                        break;
                    }
                    continue;
                }
                if (!set.known) {
                    if (likely.empty() && (unique || named))
                        likely = place;
                    continue;
                }
                if (set.type == "this") {
                    if (ownSource || facts.words.contains(callback.holder)) {
                        certain = place;
                        break;
                    }
                    continue;
                }
                const size_t last = set.type.rfind("::");
                const std::string typeLast = last == std::string::npos ? set.type : set.type.substr(last + 2);
                if (!isA(typeLast, callback.holder))
                    continue;
                if (!outer.empty()) {
                    // A nested holder is named with its class, or used
                    // where its class is named.
                    const std::string qualifier = last == std::string::npos ? std::string() : set.type.substr(0, last);
                    const std::string qualifierLast = qualifier.substr(qualifier.rfind(':') == std::string::npos ? 0 : qualifier.rfind(':') + 1);
                    if (qualifier.empty() ? !named : !isA(qualifierLast, outerLast))
                        continue;
                }
                certain = place;
                break;
            }
            if (certain.empty() && likely.empty() && ownSource)
                if (auto bare = facts.ownSets.find(callback.field); bare != facts.ownSets.end())
                    likely = facts.path + ":" + std::to_string(bare->second);
            if (!certain.empty())
                break;
        }
        callback.installedAt = certain.empty() ? likely : certain;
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
    HeaderFindings found;
    for (const auto& h : headers)
        scanHeader(root, h, structPattern, aliases, found);
    std::vector<HookStruct>& hooks = found.hooks;
    std::vector<StaticHook>& statics = found.statics;
    std::vector<Asked> asked;
    std::vector<SourceFacts> facts;
    for (const auto& s : sources) {
        scanAsked(root, s, asked);
        findInstalls(root, s, statics);
        facts.push_back(readFacts(root, s));
    }
    findCallbackInstalls(facts, found.callbacks, found.bases, found.members);
    for (auto& method : found.optionals)
        for (const auto& f : facts)
            if (auto it = f.overrides.find(method.name); it != f.overrides.end())
                method.overriders += it->second;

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
              "// A callback a class leaves for its owner, and where it is first set\n"
              "// (\"\": nowhere).\n"
              "struct CallbackInfo {\n    const char* name;\n    const char* header;\n    const char* installedAt;\n};\n"
              "// A virtual whose default does nothing, and how many classes override it.\n"
              "struct OptionalMethodInfo {\n    const char* name;\n    const char* header;\n    int overriders;\n};\n\n"
              "const std::vector<CallbackInfo>& callbacks();\n"
              "const std::vector<OptionalMethodInfo>& optionalMethods();\n"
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
    source << "const std::vector<CallbackInfo>& callbacks()\n{\n    static const std::vector<CallbackInfo> list {\n";
    for (const auto& c : found.callbacks)
        source << "        { " << quoted(c.shown) << ", " << quoted(c.header) << ", " << quoted(c.installedAt) << " },\n";
    source << "    };\n    return list;\n}\n\n";
    source << "const std::vector<OptionalMethodInfo>& optionalMethods()\n{\n    static const std::vector<OptionalMethodInfo> list {\n";
    for (const auto& o : found.optionals)
        source << "        { " << quoted(o.shown) << ", " << quoted(o.header) << ", " << o.overriders << " },\n";
    source << "    };\n    return list;\n}\n\n";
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
