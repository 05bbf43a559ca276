// Reads the application's sources and writes what the wiring check
// (`murrex --check-wiring`) compares with the running start-up:
//
//   - every hook struct of Classes/ (a struct or class whose name matches
//     the pattern given, "Hooks", "Services", "Environment"...) with its
//     hook fields: the std::function members (also through `using` aliases
//     of std::function, to any depth) and the raw pointers. For each struct the output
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
//     `Actions` struct a screen is made with, a screen's `onClose`), and
//     every public instance setter that takes only functions
//     (`setSheetHost(std::function<...>)`), not those of a class nested in
//     another's private part. Each is judged on every object that code of
//     Classes/ or app/ makes of its class or a subclass (`make<T>(...)`,
//     `std::make_unique<T>`, `std::make_shared<T>`, `new T`, a value or a
//     member declared, a value constructed in a function, a designated initializer of a named type or of the
//     one type that declares every name it gives), by the name the object
//     is kept under: set through that name (a local in its scope, a
//     member or variable in its file's family, an element through its
//     array, a static local through the calls of the function handing it
//     out), at its making, inside a function it is handed to whole, where
//     a maker installed in a field hands it out and its answer is kept (or
//     through a reference of its class a function takes or holds), in
//     its family when it is handed out unnamed (a table's cells), or for
//     every object by its class's own sources (a bare set, a member
//     initialiser, `this->`, a default where it is declared). A class is
//     also named through an alias its family declares. A member filled
//     from outside (a parameter of its class handed in) is a copy, judged
//     where it was made; one its owner's constructor builds from other
//     arguments is an object of its own. A class no
//     code makes gives one entry with no object;
//   - the optional methods of interfaces: every virtual of Classes/ whose
//     body does nothing (empty, or returns a constant), judged in each host
//     (a class of Classes/ or app/ deriving from the interface that no
//     class derives from): whether it or a class between overrides it;
//   - every screen name that code of Classes/ or app/ asks the router for:
//     the string literal first argument of `show(...)`,
//     `showOrSay(router, ...)`, `showScreen(...)` and `make(...)`, with the
//     file and line asking.
//   - every data member of a class or struct of Classes/ or app/ whose type
//     is a platform::Timer, alone or in a container (`std::vector<
//     platform::Timer>`), with its file and line: a Timer is a copyable
//     handle that leaves its timer running when the member goes, so a
//     callback that reaches the owner runs on a freed object; the member
//     type is platform::ScopedTimer. A Timer kept in a function's body or
//     at namespace scope is not a member and is not named.
//
// Usage: murrex_wiring_scan SOURCE_ROOT STRUCT_REGEX OUT.h OUT.cpp
// An output is rewritten only when its text changes, so an edit elsewhere in
// Classes/ recompiles nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
    std::string installedAt; // a default given where it is declared
    // Filled through an instance setter (`void setSheetHost(std::function<...>)`):
    // field names the setter, set by calling it.
    bool setter { false };
};

// A virtual whose default does nothing.
struct OptionalMethod {
    std::string shown;     // ChatMediaHost::clusterId
    std::string name;      // clusterId
    std::string header;
    std::string interface; // ChatMediaHost
};

struct Asked {
    std::string name;
    std::string where;
};

// A data member whose type holds a platform::Timer.
struct TimerMember {
    std::string shown; // NewFriendView::m_timer
    std::string where; // Classes/friends/NewFriendView.h:75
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

// The names one member declaration declares after its type: "a, b = x"
// gives a and b; of pointers ("*a, *b"), only the declarators that are
// pointers.
std::vector<std::string> declaratorNames(const std::string& list, bool pointers)
{
    std::vector<std::string> names;
    std::string part;
    int depth = 0;
    auto take = [&] {
        static const std::regex name(R"(^\s*(\**)\s*(?:const\s+)?(\w+)\s*(?:=[\s\S]*)?$)");
        std::smatch m;
        if (std::regex_match(part, m, name) && (!pointers || m[1].length() > 0))
            names.push_back(m[2]);
        part.clear();
    };
    for (char c : list) {
        depth += (c == '<' || c == '(' || c == '{' || c == '[') - (c == '>' || c == ')' || c == '}' || c == ']');
        if (c == ',' && depth == 0)
            take();
        else
            part += c;
    }
    take();
    return names;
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
    static const std::regex function(R"(^(?:mutable\s+)?std::function\s*<)");
    static const std::regex pointer(R"(^(?:const\s+)?[A-Za-z_][\w:]*(?:<[^;]*>)?\s*(\*[\s\S]*)$)");
    static const std::regex aliased(R"(^([A-Za-z_][\w:]*)\s+([A-Za-z_][\s\S]*)$)");
    std::stringstream in(text);
    std::string statement;
    while (std::getline(in, statement, ';')) {
        statement = trim(statement);
        if (statement.empty() || statement.starts_with("static ") || statement.starts_with("using ") || statement.starts_with("friend ")
            || statement.starts_with("struct ") || statement.starts_with("class ") || statement.starts_with("enum ")
            || (statement.find('(') != std::string::npos && !statement.starts_with("std::function") && !statement.starts_with("mutable std::function")))
            continue;
        std::smatch m;
        std::vector<std::string> names;
        if (std::regex_search(statement, m, function)) {
            // The declarators follow the type's closing '>'.
            int depth = 0;
            size_t k = static_cast<size_t>(m.length(0)) - 1;
            for (; k < statement.size(); ++k) {
                depth += (statement[k] == '<' || statement[k] == '(') - (statement[k] == '>' || statement[k] == ')');
                if (depth == 0)
                    break;
            }
            if (k < statement.size())
                names = declaratorNames(statement.substr(k + 1), false);
        } else if (withPointers && std::regex_match(statement, m, pointer)) {
            names = declaratorNames(m[1], true);
        } else if (std::regex_match(statement, m, aliased)) {
            std::string type = m[1];
            if (auto colon = type.rfind("::"); colon != std::string::npos)
                type = type.substr(colon + 2);
            if (functionAliases.contains(type))
                names = declaratorNames(m[2], false);
        }
        fields.insert(fields.end(), names.begin(), names.end());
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
// Every parameter is a function: a setter that also takes an item or a
// title (a button's action) fills no hook.
bool takesOnlyFunctions(const std::string& params, const std::set<std::string>& aliases)
{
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
}

// An instance setter that fills a callback of its object (`void
// setSheetHost(std::function<...> host)`, declared or defined in the class):
// its name, or "".
std::string instanceSetterOf(const std::string& declaration, const std::set<std::string>& aliases)
{
    static const std::regex setter(R"(^(?:inline )?void (set\w+) ?\((.*)\)(?: const)?$)");
    const std::string text = std::regex_replace(trim(declaration), std::regex(R"(\s+)"), " ");
    std::smatch m;
    return std::regex_match(text, m, setter) && takesOnlyFunctions(m[2], aliases) ? std::string(m[1]) : std::string();
}

// One declaration statement of a namespace or class scope: is it a static
// setter or accessor hook?
void staticHookOf(const std::string& statement, const std::vector<std::pair<std::string, bool>>& scopes, const std::string& header,
    const std::set<std::string>& aliases, std::vector<StaticHook>& out)
{
    const std::string text = std::regex_replace(trim(statement), std::regex(R"(\s+)"), " ");
    bool inClass = !scopes.empty() && scopes.back().second;
    static const std::regex setter(R"(^(static )?(?:inline )?void (set\w+) ?\((.*)\)$)");
    static const std::regex accessor(R"(^static (?:std::function ?<.*>|(\w+)) ?& ?(\w+) ?\( ?\)$)");
    auto takesFunctions = [&](const std::string& params) { return takesOnlyFunctions(params, aliases); };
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
    // The header declaring each class, by its last name.
    std::map<std::string, std::string> classHeaders;
    // The methods each class overrides, by its last name (headers and
    // sources).
    std::map<std::string, std::set<std::string>> overrides;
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

// A source file (sourceFile) gives only its classes' bases and overrides.
void scanHeader(const fs::path& root, const fs::path& file, const std::regex& structPattern, const std::set<std::string>& aliases,
    HeaderFindings& found, bool sourceFile = false)
{
    std::vector<HookStruct>& out = found.hooks;
    std::vector<StaticHook>& statics = found.statics;
    const std::string header = fs::relative(file, root).generic_string();
    const std::string text = blankCommentsAndLiterals(readText(file));
    static const std::regex namespaceHead(R"((?:^|[;{}])\s*(?:inline\s+)?namespace\s*([\w:]*)\s*$)");
    static const std::regex classHead(R"((?:^|[;{}])\s*(?:template\s*<[^;{}]*>\s*)?(struct|class)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?\s*(?::[^;{}()]*)?$)");
    struct Scope {
        std::string name; // empty: not a namespace or class
        bool isClass { false };
        bool inPublic { true }; // a class's members declared here are public
    };
    std::vector<Scope> stack;
    size_t statementStart = 0;
    // A method declared or defined in the innermost class: its override,
    // or, in a public part, an instance setter of a callback.
    auto methodOf = [&](const std::string& declaration) {
        if (stack.empty() || !stack.back().isClass)
            return;
        const std::string text = std::regex_replace(trim(declaration), std::regex(R"(\s+)"), " ");
        if (std::regex_search(text, std::regex(R"(\)[^()]*\b(override|final)\b)")))
            if (const std::string name = declaredName(text); !name.empty())
                found.overrides[stack.back().name].insert(name);
        const bool reachable = std::ranges::all_of(stack, [](const Scope& s) { return !s.isClass || s.inPublic; });
        if (sourceFile || !reachable)
            return;
        if (const std::string setter = instanceSetterOf(text, aliases); !setter.empty()) {
            std::string owner, shown;
            for (const auto& s : stack)
                if (s.isClass) {
                    owner = owner.empty() ? s.name : owner;
                    shown += (shown.empty() ? "" : "::") + s.name;
                }
            found.callbacks.push_back({ owner, stack.back().name, shown + "." + setter + "()", setter, header, "", true });
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';') {
            std::vector<std::pair<std::string, bool>> scopes;
            bool named = true;
            for (const auto& sc : stack) {
                named = named && !sc.name.empty();
                scopes.emplace_back(sc.name, sc.isClass);
            }
            if (named && !sourceFile)
                staticHookOf(text.substr(statementStart, i - statementStart), scopes, header, aliases, statics);
            methodOf(text.substr(statementStart, i - statementStart));
            statementStart = i + 1;
        } else if (c == '{') {
            std::string head = text.substr(statementStart, i - statementStart);
            std::smatch m;
            Scope scope;
            if (std::regex_search(head, m, namespaceHead)) {
                scope.name = m[1];
                if (scope.name.empty() && sourceFile)
                    scope.name = "(anonymous)";
            } else if (std::regex_search(head, m, classHead) && head.find("enum") == std::string::npos) {
                scope.name = m[2];
                scope.isClass = true;
                const bool isStruct = m[1] == "struct";
                scope.inPublic = isStruct;
                for (const auto& base : basesOf(head.substr(static_cast<size_t>(m.position(2)))))
                    found.bases[scope.name].insert(base);
                if (!sourceFile)
                    found.classHeaders.emplace(scope.name, header);
                size_t close = matchingBrace(text, i);
                bool hookStruct = false;
                if (close != std::string::npos && !sourceFile && std::regex_search(scope.name, structPattern)) {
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
                if (close != std::string::npos && !hookStruct && reachable && !sourceFile) {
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
                methodOf(declaration);
                if (!sourceFile && !stack.empty() && stack.back().isClass && declaration.starts_with("virtual ") && declaration.find('~') == std::string::npos
                    && !std::regex_search(declaration, std::regex(R"(\b(override|final)\b)"))) {
                    size_t close = matchingBrace(text, i);
                    const std::string name = declaredName(declaration);
                    if (close != std::string::npos && !name.empty() && doesNothing(text.substr(i + 1, close - i - 1))) {
                        std::string shown;
                        for (const auto& s : stack)
                            if (s.isClass)
                                shown += s.name + "::";
                        found.optionals.push_back({ shown + name, name, header, stack.back().name });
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

// The aliases of std::function, also through other aliases
// (`using CreateFriendHook = StoreCreateFriendHook;`) to any depth.
// `using Name = Other;`: the alias and the last name of what it names.
const std::regex& renamingPattern()
{
    static const std::regex renaming(R"(\busing\s+(\w+)\s*=\s*(?:\w+::)*(\w+)\s*;)");
    return renaming;
}

std::set<std::string> functionAliases(const std::vector<std::string>& texts)
{
    std::set<std::string> aliases;
    std::vector<std::pair<std::string, std::string>> renamings;
    static const std::regex alias(R"(\busing\s+(\w+)\s*=\s*std::function\s*<)");
    const std::regex& renaming = renamingPattern();
    for (const auto& text : texts) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), alias); it != std::sregex_iterator(); ++it)
            aliases.insert((*it)[1]);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), renaming); it != std::sregex_iterator(); ++it)
            renamings.emplace_back((*it)[1], (*it)[2]);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, target] : renamings)
            if (aliases.contains(target))
                grew |= aliases.insert(name).second;
    }
    return aliases;
}

// A class named through an alias (`using Impl = StoreConnection;`): the
// alias, where it is declared and the class it names.
struct ClassAlias {
    std::string name;
    std::string stem; // Classes/storage/DB
    std::string target;
};

// TEXTS are the headers' texts, comments and literals blanked, in their
// order.
std::vector<ClassAlias> classAliases(const fs::path& root, const std::vector<fs::path>& headers, const std::vector<std::string>& texts)
{
    std::vector<ClassAlias> out;
    const std::regex& renaming = renamingPattern();
    for (size_t i = 0; i < headers.size(); ++i) {
        const std::string& text = texts[i];
        const std::string path = fs::relative(headers[i], root).generic_string();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), renaming); it != std::sregex_iterator(); ++it)
            out.push_back({ (*it)[1], path.substr(0, path.rfind('.')), (*it)[2] });
    }
    return out;
}

// The platform::Timer data members of one file's classes: each class body's
// declarations are read, every other brace pair (a function's body, an
// initializer) is skipped whole.
void scanTimerMembers(const fs::path& root, const fs::path& file, std::vector<TimerMember>& out)
{
    const std::string text = blankCommentsAndLiterals(readText(file));
    const std::string path = fs::relative(file, root).generic_string();
    static const std::regex classHead(R"((?:^|[;{}])\s*(?:template\s*<[^;{}]*>\s*)?(?:struct|class|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?\s*(?::[^;{}()]*)?$)");
    static const std::regex namespaceHead(R"((?:^|[;{}])\s*(?:inline\s+)?namespace\s*[\w:]*\s*$)");
    // The type named bare (under a `using namespace`) or from platform:: on;
    // a ScopedTimer, or a Timer of another namespace, is not it.
    static const std::regex timerType(R"((?:^|[^\w:])(?:(?:::)?murrex::)?(?:platform::)?Timer\b)");
    static const std::regex lastName(R"((\w+)\s*(?:\[[^\]]*\]\s*)*$)");
    std::vector<std::string> classes; // "" for a namespace
    // One declaration of the innermost scope, from `from` up to its end,
    // cut at its initializer.
    auto judge = [&](size_t from, size_t to) {
        if (classes.empty() || classes.back().empty())
            return;
        std::string declaration = text.substr(from, to - from);
        if (const size_t equals = declaration.find('='); equals != std::string::npos)
            declaration.resize(equals);
        const std::string trimmed = trim(declaration);
        // Functions, aliases and friends declare no data member.
        if (trimmed.find('(') != std::string::npos
            || std::regex_search(trimmed, std::regex(R"(^(?:using|typedef|friend|static_assert|template)\b)")))
            return;
        std::smatch type, name;
        if (!std::regex_search(declaration, type, timerType) || !std::regex_search(trimmed, name, lastName))
            return;
        const size_t at = from + static_cast<size_t>(type.position(0));
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        std::string shown;
        for (const auto& c : classes)
            if (!c.empty())
                shown += c + "::";
        out.push_back({ shown + name[1].str(), path + ":" + std::to_string(line) });
    };
    size_t statementStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';') {
            judge(statementStart, i);
            statementStart = i + 1;
        } else if (c == '{') {
            const std::string head = text.substr(statementStart, i - statementStart);
            std::smatch m;
            if (std::regex_search(head, namespaceHead)) {
                classes.emplace_back();
            } else if (std::regex_search(head, m, classHead) && head.find("enum") == std::string::npos) {
                classes.push_back(m[1]);
            } else {
                // A brace initializer of a member (`Timer m_t {};`) ends
                // its declaration; a function's body is skipped whole.
                judge(statementStart, i);
                const size_t close = matchingBrace(text, i);
                if (close == std::string::npos)
                    break;
                i = close;
                // The declaration that the initializer belongs to ends at
                // its ';', judged already.
                statementStart = i + 1;
                continue;
            }
            statementStart = i + 1;
        } else if (c == '}') {
            if (!classes.empty())
                classes.pop_back();
            statementStart = i + 1;
        } else if (c == ':' && i + 1 < text.size() && text[i + 1] != ':' && (i == 0 || text[i - 1] != ':')) {
            const std::string head = trim(text.substr(statementStart, i - statementStart));
            if (head == "public" || head == "private" || head == "protected")
                statementStart = i + 1;
        }
    }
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

bool isKeyword(const std::string& word)
{
    static const std::set<std::string> keywords { "return", "else", "case", "goto", "delete", "new", "throw", "typename", "using",
        "namespace", "struct", "class", "enum", "decltype", "sizeof", "operator", "public", "private", "protected", "virtual", "static",
        "const", "constexpr", "inline", "mutable", "volatile", "extern", "friend", "template", "co_return", "co_await", "if", "while",
        "for", "switch", "do", "not", "and", "or", "override", "final", "noexcept", "default", "typedef", "auto" };
    return keywords.contains(word);
}

// One set through a named object (`x.field = f`, `x->field = f`, or a
// call of an instance setter `x->setField(f)`), or through the object's
// own class (`this->field = f`: receiver "this").
struct MemberSet {
    std::string field;
    size_t line { 0 };
    size_t offset { 0 };
    std::string receiver;
    bool call { false };
};

// An object of a class some code of the app makes: `make<T>(...)`,
// `std::make_unique<T>(...)`, `std::make_shared<T>(...)`, `new T(...)`,
// a value declared (`T name;`, `T name { ... }`, a member `T m_x;`), or a
// braced initializer (`T { .a = ... }`, `f({ .a = ... })` of the one type
// that declares every name given), with the name it is kept under.
struct MadeObject {
    std::string type;     // as written: "FriendsView", "PayHomeView1::Actions"; "" for an untyped initializer
    size_t offset { 0 };  // where it is made
    size_t line { 0 };
    std::string variable; // the name it is kept under; "" when it is handed on or returned
    std::string how;      // for an object kept under no name: "returned", "handed on"
    bool local { false }; // a local of a function: set between here and scopeEnd
    size_t scopeEnd { 0 };
    // The names a designated initializer gives at its making.
    std::vector<std::string> designators;
    // A member: the class whose body declares it ("" for a local).
    std::string ownerClass;
    // A static local that its function hands out (`static T o; return o;`):
    // the function, through whose calls it is set (`openers().x = f`).
    std::string accessor;
    // A local's outermost function, which names it beside its file.
    std::string function;
};


// What one source file makes, sets and overrides, read once.
struct SourceFacts {
    std::string path;
    std::set<std::string> words;
    std::vector<MemberSet> memberSets;
    // Bare sets (`x = f` at a statement's start), member initialisers
    // (`: x(f)`, `, x(f)`) and bare calls of setters (`setX(f);`): a
    // class's own sources set its own callbacks so.
    std::map<std::string, size_t> ownSets;
    // Members a constructor's initialiser fills: with one value handed in
    // (`: m_actions(std::move(actions))`), the type its parameter is
    // declared with ("" when the value is no parameter); nothing for a
    // member built from other arguments (`: m_model(context.store)`).
    std::map<std::string, std::optional<std::string>> initialised;
    std::vector<MadeObject> made;
    std::string code;
    // The functions it defines with a body: name, parameter list, body.
    struct Definition {
        std::string name;
        std::string params;
        size_t bodyBegin { 0 };
        size_t bodyEnd { 0 };
    };
    std::vector<Definition> definitions;
};

size_t previousNonSpaceOf(const std::string& code, size_t k)
{
    while (k > 0) {
        --k;
        if (!std::isspace(static_cast<unsigned char>(code[k])))
            return k;
    }
    return std::string::npos;
}

size_t nextNonSpaceOf(const std::string& code, size_t k)
{
    while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k])))
        ++k;
    return k;
}

// The identifier that ends at `end` (exclusive), and where it begins.
std::string identifierBefore(const std::string& code, size_t end, size_t& begin)
{
    begin = end;
    while (begin > 0 && identifierChar(code[begin - 1]))
        --begin;
    return code.substr(begin, end - begin);
}

// The brace that opens the scope around `at` (npos: the file's own scope).
size_t enclosingBrace(const std::string& code, size_t at)
{
    int depth = 0;
    for (size_t k = at; k > 0;) {
        const char c = code[--k];
        if (c == '}')
            ++depth;
        else if (c == '{' && depth-- == 0)
            return k;
    }
    return std::string::npos;
}

// The name of the outermost function whose body holds `at` ("": none).
std::string outermostFunction(const std::string& code, size_t at)
{
    std::string name;
    for (size_t brace = enclosingBrace(code, at); brace != std::string::npos; brace = enclosingBrace(code, brace)) {
        size_t start = brace;
        while (start > 0 && code[start - 1] != ';' && code[start - 1] != '{' && code[start - 1] != '}')
            --start;
        const std::string head = code.substr(start, brace - start);
        if (head.find('(') == std::string::npos)
            continue;
        if (const std::string named = declaredName(head); !named.empty() && !isKeyword(named))
            name = named;
    }
    return name;
}

// The class whose body a brace opens ("": not a class body).
std::string classOfBody(const std::string& code, size_t brace)
{
    size_t start = brace;
    while (start > 0 && code[start - 1] != ';' && code[start - 1] != '{' && code[start - 1] != '}')
        --start;
    static const std::regex head(R"((?:^|\s)(?:struct|class|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?\s*(?::[^;{}()]*)?$)");
    std::smatch m;
    const std::string text = code.substr(start, brace - start);
    return std::regex_search(text, m, head) ? std::string(m[1]) : std::string();
}

// A local kept under `name` in the scope that `brace` opens: a static one
// the function hands out by `return name;` (or `*name`) is reached through
// the function's calls; its name, else "".
std::string accessorOf(const std::string& code, size_t brace, size_t scopeEnd, const std::string& name)
{
    const std::string body = code.substr(brace, scopeEnd - brace);
    if (!std::regex_search(body, std::regex("\\bstatic\\b[^;]*\\b" + name + "\\b"))
        || !std::regex_search(body, std::regex("\\breturn\\s*\\*?\\s*" + name + "\\s*;")))
        return {};
    size_t start = brace;
    while (start > 0 && code[start - 1] != ';' && code[start - 1] != '{' && code[start - 1] != '}')
        --start;
    return declaredName(code.substr(start, brace - start));
}

// The names a designated initializer that opens at `brace` gives at its
// own level.
std::vector<std::string> designatorsOf(const std::string& code, size_t brace)
{
    std::vector<std::string> out;
    const size_t close = matchingBrace(code, brace);
    if (close == std::string::npos)
        return out;
    int depth = 0;
    for (size_t k = brace + 1; k < close; ++k) {
        const char c = code[k];
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
            --depth;
        else if (c == '.' && depth == 0) {
            const size_t prior = previousNonSpaceOf(code, k);
            const size_t name = nextNonSpaceOf(code, k + 1);
            size_t nameEnd = name;
            while (nameEnd < code.size() && identifierChar(code[nameEnd]))
                ++nameEnd;
            const size_t after = nextNonSpaceOf(code, nameEnd);
            if (prior != std::string::npos && (code[prior] == '{' || code[prior] == ',') && nameEnd > name && after < close
                && (code[after] == '=' || code[after] == '{'))
                out.push_back(code.substr(name, nameEnd - name));
        }
    }
    return out;
}

// Where an object made at `start` goes: the name it is kept under (a local
// declared there, a member or a variable assigned), or returned, or handed
// on to a call.
void bindingOf(const std::string& code, size_t start, MadeObject& object)
{
    const size_t p = previousNonSpaceOf(code, start);
    object.how = "handed on";
    if (p == std::string::npos)
        return;
    size_t nameBegin = 0;
    auto keep = [&](size_t nameEnd, bool mayDeclare) {
        const std::string name = identifierBefore(code, nameEnd, nameBegin);
        if (name.empty() || isKeyword(name) || std::isdigit(static_cast<unsigned char>(name[0])))
            return false;
        object.variable = name;
        object.how.clear();
        const size_t q = previousNonSpaceOf(code, nameBegin);
        const bool declared = mayDeclare && q != std::string::npos
            && (identifierChar(code[q]) || code[q] == '&' || code[q] == '*' || (code[q] == '>' && (q == 0 || code[q - 1] != '-')));
        const size_t brace = enclosingBrace(code, start);
        if (brace != std::string::npos)
            object.ownerClass = classOfBody(code, brace);
        if (declared && brace != std::string::npos && object.ownerClass.empty()) {
            object.local = true;
            object.scopeEnd = matchingBrace(code, brace);
            if (object.scopeEnd == std::string::npos)
                object.scopeEnd = code.size();
            object.accessor = accessorOf(code, brace, object.scopeEnd, name);
            object.function = outermostFunction(code, start);
        }
        return true;
    };
    if (code[p] == '=' && p > 0 && std::string("=!<>+-*/|&^%").find(code[p - 1]) == std::string::npos) {
        size_t end = previousNonSpaceOf(code, p);
        if (end != std::string::npos && code[end] == ']') {
            // An element of a member: `m_cells[row] = make<T>()`.
            const size_t open = code.rfind('[', end);
            end = open == std::string::npos ? std::string::npos : previousNonSpaceOf(code, open);
            if (end != std::string::npos && identifierChar(code[end]) && keep(end + 1, false))
                object.variable += "[]";
            return;
        }
        if (end != std::string::npos && identifierChar(code[end]))
            keep(end + 1, true);
        return;
    }
    if (code[p] == '(' || code[p] == '{') {
        // A member initialiser `: m_x(make<T>())`, a member's default
        // `Ref<T> m_x { make<T>() }`.
        const size_t end = previousNonSpaceOf(code, p);
        if (end == std::string::npos || !identifierChar(code[end]))
            return;
        size_t begin = 0;
        identifierBefore(code, end + 1, begin);
        const size_t q = previousNonSpaceOf(code, begin);
        if (q != std::string::npos && ((code[p] == '(' && (code[q] == ':' || code[q] == ',') && (q == 0 || code[q - 1] != ':'))
                || (code[p] == '{' && (identifierChar(code[q]) || code[q] == '>'))))
            keep(end + 1, code[p] == '{');
        return;
    }
    if (identifierChar(code[p])) {
        size_t begin = 0;
        if (identifierBefore(code, p + 1, begin) == "return")
            object.how = "returned";
    }
}

// A member initialiser whose parentheses open at `open`, in the list that
// a constructor's `:` (or the `,` at `separator`) leads: when it hands in
// one value (`x`, `std::move(x)`, `*x`), the type of the constructor's
// parameter of that name ("" for a value that is no parameter); nothing
// when the member is built from anything else.
std::optional<std::string> initialisedFrom(const std::string& code, size_t separator, size_t open)
{
    int depth = 0;
    size_t close = open;
    for (; close < code.size(); ++close) {
        depth += (code[close] == '(') - (code[close] == ')');
        if (depth == 0)
            break;
    }
    static const std::regex single(R"(^\s*(?:std::move\s*\(\s*)?\*?\s*(\w+)\s*\)?\s*$)");
    std::smatch m;
    const std::string argument = code.substr(open + 1, close - open - 1);
    if (!std::regex_match(argument, m, single))
        return std::nullopt;
    const std::string name = m[1];
    // Back over the initialisers before this one to the list's `:`, then
    // to the constructor's parameters.
    size_t k = separator;
    depth = 0;
    while (k > 0 && !(depth == 0 && code[k] == ':' && code[k - 1] != ':' && (k + 1 >= code.size() || code[k + 1] != ':'))) {
        const char c = code[k--];
        depth += (c == ')' || c == '}') - (c == '(' || c == '{');
        if (c == ';' || (depth < 0))
            return std::string();
    }
    size_t paramsClose = previousNonSpaceOf(code, k);
    while (paramsClose != std::string::npos && identifierChar(code[paramsClose])) { // noexcept
        size_t begin = 0;
        identifierBefore(code, paramsClose + 1, begin);
        paramsClose = previousNonSpaceOf(code, begin);
    }
    if (paramsClose == std::string::npos || code[paramsClose] != ')')
        return std::string();
    depth = 0;
    size_t paramsOpen = paramsClose;
    for (;; --paramsOpen) {
        depth += (code[paramsOpen] == ')') - (code[paramsOpen] == '(');
        if (depth == 0 || paramsOpen == 0)
            break;
    }
    std::vector<std::string> params(1);
    depth = 0;
    for (char c : code.substr(paramsOpen + 1, paramsClose - paramsOpen - 1)) {
        depth += (c == '<' || c == '(') - (c == '>' || c == ')');
        if (c == ',' && depth == 0)
            params.emplace_back();
        else
            params.back() += c;
    }
    for (const auto& param : params) {
        const std::string text = trim(param.substr(0, param.find('=')));
        size_t begin = 0;
        if (identifierBefore(text, text.size(), begin) == name)
            return text.substr(0, begin);
    }
    return std::string();
}

SourceFacts readFacts(const fs::path& root, const fs::path& file, const std::set<std::string>& madeTypes, const std::vector<ClassAlias>& classAliases)
{
    SourceFacts facts;
    facts.path = fs::relative(file, root).generic_string();
    const std::string code = blankCommentsAndLiterals(readText(file));
    const size_t n = code.size();
    std::vector<size_t> lineStarts { 0 };
    for (size_t k = 0; k < n; ++k)
        if (code[k] == '\n')
            lineStarts.push_back(k + 1);
    auto lineOf = [&](size_t at) {
        return static_cast<size_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin());
    };
    auto lastName = [](const std::string& type) {
        const size_t colon = type.rfind(':');
        return colon == std::string::npos ? type : type.substr(colon + 1);
    };
    // A type named through an alias its file's family declares
    // (`std::make_unique<Impl>()`): the class it names.
    auto resolved = [&](const std::string& type) {
        const std::string name = lastName(type);
        for (const auto& alias : classAliases) {
            if (alias.name != name || !madeTypes.contains(alias.target))
                continue;
            if (facts.path.starts_with(alias.stem))
                return alias.target;
        }
        return type;
    };
    // Something to set: not `{}`, `{ }`, nullptr or a comparison.
    auto setsSomething = [&](size_t k) {
        k = nextNonSpaceOf(code, k);
        if (k >= n || code[k] == '=')
            return false;
        if (code.compare(k, 7, "nullptr") == 0)
            return false;
        if (code[k] == '{' && nextNonSpaceOf(code, k + 1) < n && code[nextNonSpaceOf(code, k + 1)] == '}')
            return false;
        return true;
    };

    // References to what a function hands out (`auto& messages =
    // TracelessMessages::shared();`): a set through them is a set through
    // the function's calls.
    std::map<std::string, std::string> handedOut;
    static const std::regex reference(R"(\bauto\s*&\s*(\w+)\s*=\s*(?:\w+::)*(\w+)\s*\(\s*\)\s*;)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), reference); it != std::sregex_iterator(); ++it)
        handedOut[(*it)[1]] = (*it)[2].str() + "()";
    // Function definitions: a name, its parameters and a body.
    static const std::regex definition(R"(\b(\w+)\s*\(([^(){};]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), definition); it != std::sregex_iterator(); ++it) {
        if (isKeyword((*it)[1]))
            continue;
        const size_t open = static_cast<size_t>(it->position(0) + it->length(0)) - 1;
        const size_t close = matchingBrace(code, open);
        if (close != std::string::npos)
            facts.definitions.push_back({ (*it)[1], (*it)[2], open, close });
    }
    std::set<size_t> claimedBraces;
    // Made through a call: make<T>(...), new T(...).
    static const std::regex madeByCall(
        R"(\b(?:(?:\w+::)*(?:make|make_unique|make_shared)\s*<\s*(?:const\s+)?((?:\w+::)*\w+)\s*>\s*[({]|new\s+((?:\w+::)*\w+)\s*[({;]))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), madeByCall); it != std::sregex_iterator(); ++it) {
        const std::string type = resolved((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        if (!madeTypes.contains(lastName(type)))
            continue;
        MadeObject object { .type = type, .offset = static_cast<size_t>(it->position(0)) };
        object.line = lineOf(object.offset);
        bindingOf(code, object.offset, object);
        facts.made.push_back(std::move(object));
    }
    // Values declared: `T name;`, `T name { ... }`, `T name = { ... }`,
    // `T name = T { ... }`, and in a function's body `T name(...);` (not a
    // parameter, a reference or a pointer).
    static const std::regex declaredValue(R"(\b((?:\w+::)*(\w+))\s+(\w+)\s*(;|\{|\(|=\s*(?:(?:\w+::)*\w+\s*)?\{))");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), declaredValue); it != std::sregex_iterator(); ++it) {
        const std::string type = resolved((*it)[1]);
        if (!madeTypes.contains(lastName(type)) || isKeyword((*it)[3]))
            continue;
        const size_t at = static_cast<size_t>(it->position(0));
        const size_t p = previousNonSpaceOf(code, at);
        if (p != std::string::npos && std::string("(,<&*.>").find(code[p]) != std::string::npos)
            continue;
        if (p != std::string::npos && identifierChar(code[p])) {
            size_t begin = 0;
            static const std::set<std::string> notDeclaring { "return", "new", "struct", "class", "enum", "using", "typedef", "friend",
                "goto", "case", "throw", "delete", "co_return", "namespace", "union" };
            if (notDeclaring.contains(identifierBefore(code, p + 1, begin)))
                continue;
        }
        const size_t end = at + static_cast<size_t>(it->length(0));
        if (code[end - 1] == '(') {
            // A construction only inside a function, ending the statement
            // (elsewhere `T name(...)` declares a function).
            int depth = 0;
            size_t close = end - 1;
            for (; close < n; ++close) {
                depth += (code[close] == '(') - (code[close] == ')');
                if (depth == 0)
                    break;
            }
            if (close >= n || nextNonSpaceOf(code, close + 1) >= n || code[nextNonSpaceOf(code, close + 1)] != ';'
                || outermostFunction(code, at).empty())
                continue;
        }
        MadeObject object { .type = type, .offset = at, .variable = (*it)[3] };
        object.line = lineOf(at);
        if (code[end - 1] == '{') {
            claimedBraces.insert(end - 1);
            object.designators = designatorsOf(code, end - 1);
        }
        const size_t brace = enclosingBrace(code, at);
        if (brace != std::string::npos)
            object.ownerClass = classOfBody(code, brace);
        if (brace != std::string::npos && object.ownerClass.empty()) {
            object.local = true;
            object.scopeEnd = matchingBrace(code, brace);
            if (object.scopeEnd == std::string::npos)
                object.scopeEnd = n;
            object.accessor = accessorOf(code, brace, object.scopeEnd, object.variable);
            object.function = outermostFunction(code, at);
        }
        facts.made.push_back(std::move(object));
    }
    // Designated initializers not yet claimed: `T { .a = ... }`, and
    // `f({ .a = ... })` whose type the names give.
    for (size_t k = 0; k < n; ++k) {
        if (code[k] != '{' || claimedBraces.contains(k))
            continue;
        const size_t first = nextNonSpaceOf(code, k + 1);
        if (first >= n || code[first] != '.')
            continue;
        auto designators = designatorsOf(code, k);
        if (designators.empty())
            continue;
        size_t start = k;
        std::string type;
        const size_t p = previousNonSpaceOf(code, k);
        if (p != std::string::npos && identifierChar(code[p])) {
            size_t begin = p + 1;
            while (begin > 0 && (identifierChar(code[begin - 1]) || code[begin - 1] == ':'))
                --begin;
            type = code.substr(begin, p + 1 - begin);
            if (isKeyword(type))
                type.clear(); // `return { ... }`: the function's type, named by what it designates
            else
                start = begin;
        }
        if (!type.empty() && !madeTypes.contains(lastName(type)))
            continue;
        MadeObject object { .type = type, .offset = start, .designators = std::move(designators) };
        object.line = lineOf(start);
        bindingOf(code, start, object);
        facts.made.push_back(std::move(object));
    }

    for (size_t i = 0; i < n;) {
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
        const size_t after = nextNonSpaceOf(code, end);
        const size_t previous = previousNonSpaceOf(code, i);
        const char before = previous == std::string::npos ? ';' : code[previous];
        const bool arrow = before == '>' && previous > 0 && code[previous - 1] == '-';
        const bool member = before == '.' || arrow;
        const bool assigned = after < n && code[after] == '=' && (after + 1 >= n || code[after + 1] != '=') && setsSomething(after + 1);
        const bool called = after < n && code[after] == '(' && word.starts_with("set") && setsSomething(after + 1)
            && code[nextNonSpaceOf(code, after + 1)] != ')';
        if (member && (assigned || called)) {
            const size_t dot = arrow ? previous - 1 : previous;
            size_t r = previousNonSpaceOf(code, dot);
            size_t begin = 0;
            std::string through;
            // Back over a bracket pair that ends at r, to what stands before it.
            auto backOver = [&](char open, char close) {
                if (r == std::string::npos || code[r] != close)
                    return;
                int depth = 0;
                for (size_t k = r + 1; k > 0;) {
                    const char c = code[--k];
                    depth += (c == close) - (c == open);
                    if (depth == 0) {
                        r = previousNonSpaceOf(code, k);
                        through = { open, close };
                        return;
                    }
                }
            };
            // An element (`m_cells[row]->x = f` sets through "m_cells[]"),
            // or a call (`openers().x = f`, `T::shared().setX(f)`).
            backOver('[', ']');
            backOver('(', ')');
            std::string receiver = r != std::string::npos && identifierChar(code[r]) ? identifierBefore(code, r + 1, begin) : std::string();
            if (!receiver.empty())
                receiver += through;
            if (auto alias = handedOut.find(receiver); alias != handedOut.end())
                receiver = alias->second;
            if (!receiver.empty())
                facts.memberSets.push_back({ word, lineOf(i), i, receiver == "self" ? "this" : receiver, !assigned });
        } else if (!member && (assigned || called) && (before == ';' || before == '{' || before == '}')) {
            facts.ownSets.emplace(word, lineOf(i));
        } else if (!member && after < n && code[after] == '(' && (before == ':' || before == ',')
                   && !(i >= 2 && code[i - 1] == ':' && code[i - 2] == ':') && setsSomething(after + 1)
                   && code[nextNonSpaceOf(code, after + 1)] != ')') {
            facts.ownSets.emplace(word, lineOf(i));
            facts.initialised.emplace(word, initialisedFrom(code, previous, after));
        }
        i = end;
    }
    facts.code = code;
    return facts;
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

// The classes from `name` up to `base` (both included) along its bases.
std::set<std::string> classesBetween(const std::map<std::string, std::set<std::string>>& bases, const std::string& name, const std::string& base)
{
    std::set<std::string> out;
    std::set<std::string> seen;
    std::vector<std::string> todo { name };
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        if (!seen.insert(next).second)
            continue;
        if (derivesFrom(bases, next, base))
            out.insert(next);
        if (auto it = bases.find(next); it != bases.end())
            todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    return out;
}

// The sources of one class or file family: the files of a folder whose
// names begin with the stem given (TalkView.h, TalkView.cpp,
// TalkViewMedia.cpp for "Classes/chat/screens/TalkView").
bool inFamily(const std::string& path, const std::string& stemPath)
{
    const size_t slash = stemPath.rfind('/');
    return path.starts_with(stemPath) && path.find('/', slash + 1) == std::string::npos;
}

// The stem of the family a file belongs to: the longest header stem of its
// folder that its own name begins with (the file's own stem when none).
std::string familyOf(const std::string& path, const std::set<std::string>& headerStems)
{
    const std::string stem = path.substr(0, path.rfind('.'));
    std::string best = stem;
    size_t bestLength = 0;
    const size_t slash = stem.rfind('/');
    for (size_t length = stem.size(); length > slash + 1; --length)
        if (headerStems.contains(stem.substr(0, length))) {
            best = stem.substr(0, length);
            bestLength = length;
            break;
        }
    (void)bestLength;
    return best;
}

// One callback of one object: where the object is made and where the
// callback is set on it ("": nowhere).
struct ObjectCallback {
    const Callback* callback;
    std::string object; // "Classes/cluster/ClusterInviteView.cpp:68 _friendsView"; "" : no object of the app
    std::string installedAt;
};

// Judges each callback on each object the app makes of its class (or a
// subclass): set on that object by name where the object is kept (a
// local's own scope, a member's or variable's family of files), at its
// making (a designated initializer), or for every object by its class's
// own sources (a bare set, a member initialiser, `this->`, a default
// where it is declared). A class no code makes gives one line with no
// object.
std::vector<ObjectCallback> judgeObjects(const std::vector<SourceFacts>& sources, const std::vector<Callback>& callbacks,
    const std::map<std::string, std::set<std::string>>& bases, const std::map<std::string, std::set<std::string>>& members,
    const std::map<std::string, std::string>& classHeaders)
{
    std::set<std::string> headerStems;
    for (const auto& facts : sources)
        if (facts.path.ends_with(".h"))
            headerStems.insert(facts.path.substr(0, facts.path.size() - 2));
    auto lastName = [](const std::string& type) {
        const size_t colon = type.rfind(':');
        return colon == std::string::npos ? type : type.substr(colon + 1);
    };
    // The shown name of a holder (Screen, PayHomeView1::Actions) and its
    // outer class ("" for one of its own).
    auto outerOf = [](const Callback& c) {
        const std::string path = c.shown.substr(0, c.shown.rfind('.'));
        const size_t end = path.rfind("::");
        return end == std::string::npos ? std::string() : path.substr(0, end);
    };
    auto ownStem = [&](const std::string& className) -> std::string {
        auto it = classHeaders.find(className);
        return it == classHeaders.end() ? std::string() : it->second.substr(0, it->second.rfind('.'));
    };
    // The holder an untyped designated initializer makes: the one class
    // that declares every name it gives (among those the file names, when
    // several do).
    auto untypedHolder = [&](const SourceFacts& facts, const MadeObject& object) -> std::string {
        std::vector<std::string> fits;
        for (const auto& [shown, names] : members)
            if (std::ranges::all_of(object.designators, [&](const std::string& d) { return names.contains(d); }))
                fits.push_back(shown);
        if (fits.size() > 1)
            std::erase_if(fits, [&](const std::string& shown) {
                const std::string first = shown.substr(0, shown.find("::"));
                return !facts.words.contains(first);
            });
        return fits.size() == 1 ? fits.front() : std::string();
    };

    std::vector<ObjectCallback> out;
    for (const auto& callback : callbacks) {
        const std::string outer = outerOf(callback);
        const std::string holderShown = callback.shown.substr(0, callback.shown.rfind('.'));
        bool any = false;
        for (const auto& facts : sources) {
            for (const auto& object : facts.made) {
                // Of the callback's class or a subclass?
                std::string made;
                if (object.type.empty()) {
                    made = untypedHolder(facts, object);
                    if (made != holderShown)
                        continue;
                    made = callback.holder;
                } else {
                    made = lastName(object.type);
                    if (!derivesFrom(bases, made, callback.holder))
                        continue;
                    if (!outer.empty()) {
                        // A nested holder is named with its class, or made
                        // where its class is named.
                        const size_t colon = object.type.rfind("::");
                        const std::string qualifier = colon == std::string::npos ? std::string() : lastName(object.type.substr(0, colon));
                        const std::string outerLast = lastName(outer);
                        if (qualifier.empty() ? !(facts.words.contains(outerLast) || inFamily(facts.path, ownStem(outerLast)))
                                              : !derivesFrom(bases, qualifier, outerLast))
                            continue;
                    }
                }
                // A kept field filled from outside (`: m_actions(std::move(actions))`,
                // `m_actions = actions`) holds a copy of an object made
                // elsewhere and judged there.
                const std::string folder = facts.path.substr(0, facts.path.rfind('/') + 1);
                auto keptIn = [&](const SourceFacts& other) {
                    return inFamily(other.path, familyOf(facts.path, headerStems))
                        || (!object.ownerClass.empty() && inFamily(other.path, folder + object.ownerClass));
                };
                // So does a member that its owner's object is given whole
                // (`actions.visibility = SceneVisibility::standard()`).
                // A member built in its owner's constructor from other
                // arguments (`: m_model(context.store)`) is an object of its own.
                auto handedIn = [&](const SourceFacts& other) {
                    auto in = other.initialised.find(object.variable);
                    if (in == other.initialised.end())
                        return other.ownSets.contains(object.variable);
                    return in->second && (in->second->empty() || std::regex_search(*in->second, std::regex("\\b" + lastName(object.type) + "\\b")));
                };
                if (!object.local && !object.ownerClass.empty() && object.designators.empty()
                    && std::ranges::any_of(sources, [&](const SourceFacts& other) {
                           return (keptIn(other) && handedIn(other))
                               || std::ranges::any_of(other.memberSets, [&](const MemberSet& s) { return !s.call && s.field == object.variable; });
                       }))
                    continue;
                any = true;
                ObjectCallback judged { &callback, facts.path + ":" + std::to_string(object.line) + " "
                        + (object.variable.empty() ? "(" + object.how + ")" : object.variable)
                        + (object.local && !object.function.empty() ? " in " + object.function : "") };
                auto place = [](const SourceFacts& f, size_t line) { return f.path + ":" + std::to_string(line); };
                // At its making.
                if (std::ranges::find(object.designators, callback.field) != object.designators.end())
                    judged.installedAt = place(facts, object.line);
                // By the classes from the object's up to the holder.
                if (judged.installedAt.empty() && !callback.installedAt.empty())
                    judged.installedAt = callback.installedAt;
                for (const auto& between : classesBetween(bases, made, callback.holder)) {
                    if (!judged.installedAt.empty())
                        break;
                    // The class's header and the sources named after it
                    // in its folder (NumbersViewController.cpp beside
                    // DirectoryScreens.h).
                    const std::string stem = between == callback.holder ? callback.header.substr(0, callback.header.rfind('.')) : ownStem(between);
                    if (stem.empty())
                        continue;
                    const std::string named = stem.substr(0, stem.rfind('/') + 1) + between;
                    for (const auto& own : sources) {
                        if (!inFamily(own.path, stem) && !inFamily(own.path, named))
                            continue;
                        if (auto bare = own.ownSets.find(callback.field); bare != own.ownSets.end()) {
                            judged.installedAt = place(own, bare->second);
                            break;
                        }
                        auto self = std::ranges::find_if(own.memberSets, [&](const MemberSet& s) {
                            return s.receiver == "this" && s.field == callback.field && s.call == callback.setter;
                        });
                        if (self != own.memberSets.end()) {
                            judged.installedAt = place(own, self->line);
                            break;
                        }
                    }
                }
                // Through the name it is kept under.
                if (judged.installedAt.empty() && !object.variable.empty()) {
                    for (const auto& other : sources) {
                        if (object.accessor.empty() && (object.local ? &other != &facts : !keptIn(other)))
                            continue;
                        auto set = std::ranges::find_if(other.memberSets, [&](const MemberSet& s) {
                            if (s.field != callback.field || s.call != callback.setter)
                                return false;
                            if (!object.accessor.empty() && s.receiver == object.accessor + "()")
                                return true;
                            return &other == &facts || !object.local ? s.receiver == object.variable
                                    && (!object.local || (s.offset > object.offset && s.offset < object.scopeEnd))
                                                                      : false;
                        });
                        if (set != other.memberSets.end()) {
                            judged.installedAt = place(other, set->line);
                            break;
                        }
                    }
                }
                // Handed out (a table's cell maker, a screen's maker): set
                // where its family takes it back (the cell dequeued for a
                // row).
                const bool handedOut = object.variable.empty()
                    || (object.local
                        && std::regex_search(facts.code.substr(object.offset, object.scopeEnd - object.offset),
                            std::regex("\\breturn\\s+" + object.variable + "\\s*;")));
                if (judged.installedAt.empty() && handedOut) {
                    for (const auto& other : sources) {
                        if (!keptIn(other))
                            continue;
                        auto set = std::ranges::find_if(other.memberSets, [&](const MemberSet& s) {
                            return s.receiver != "this" && s.field == callback.field && s.call == callback.setter;
                        });
                        if (set != other.memberSets.end()) {
                            judged.installedAt = place(other, set->line);
                            break;
                        }
                    }
                }
                // Made by a maker the app installs in a field (`hooks.makeX
                // = [] { ...; return make<T>(); }`): set where the field is
                // called and its answer kept (`_x = hooks.makeX()`).
                if (judged.installedAt.empty() && handedOut) {
                    static const std::regex maker(R"((\w+)\s*=\s*\[[^\]]*\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[\w:<>]+\s*)?\{)");
                    std::string field;
                    for (auto m = std::sregex_iterator(facts.code.begin(), facts.code.end(), maker); m != std::sregex_iterator(); ++m) {
                        const size_t open = static_cast<size_t>(m->position(0) + m->length(0)) - 1;
                        if (open > object.offset)
                            break;
                        const size_t close = matchingBrace(facts.code, open);
                        if (close != std::string::npos && close > object.offset)
                            field = (*m)[1];
                    }
                    if (!field.empty()) {
                        const std::regex kept("(\\w+)\\s*=\\s*(?:[\\w:]+(?:\\(\\))?\\s*(?:\\.|->)\\s*)*" + field + "\\s*\\(");
                        for (const auto& asker : sources) {
                            for (auto k = std::sregex_iterator(asker.code.begin(), asker.code.end(), kept); k != std::sregex_iterator(); ++k) {
                                const std::string name = (*k)[1];
                                const std::string askerFamily = familyOf(asker.path, headerStems);
                                for (const auto& other : sources) {
                                    if (!inFamily(other.path, askerFamily))
                                        continue;
                                    auto set = std::ranges::find_if(other.memberSets, [&](const MemberSet& s) {
                                        return s.receiver == name && s.field == callback.field && s.call == callback.setter;
                                    });
                                    if (set != other.memberSets.end()) {
                                        judged.installedAt = place(other, set->line);
                                        break;
                                    }
                                }
                                if (!judged.installedAt.empty())
                                    break;
                            }
                            if (!judged.installedAt.empty())
                                break;
                        }
                    }
                }
                // Handed out by a maker and passed around (the account's store):
                // set through a reference of its class that a function of the
                // app takes or holds (`void loadRoster(DB& db) { db.setX(f); }`,
                // `DB* db = store(); db->setX(f);`).
                if (judged.installedAt.empty() && handedOut) {
                    const std::regex reference("\\b" + made + "\\s*(?:const\\s*)?[&*]\\s*(\\w+)\\b");
                    for (const auto& other : sources) {
                        auto set = std::ranges::find_if(other.memberSets, [&](const MemberSet& s) {
                            if (s.receiver == "this" || s.field != callback.field || s.call != callback.setter)
                                return false;
                            return std::ranges::any_of(other.definitions, [&](const SourceFacts::Definition& d) {
                                if (s.offset < d.bodyBegin || s.offset > d.bodyEnd)
                                    return false;
                                const std::string held = d.params + ";" + other.code.substr(d.bodyBegin, s.offset - d.bodyBegin);
                                for (auto r = std::sregex_iterator(held.begin(), held.end(), reference); r != std::sregex_iterator(); ++r)
                                    if ((*r)[1] == s.receiver)
                                        return true;
                                return false;
                            });
                        });
                        if (set != other.memberSets.end()) {
                            judged.installedAt = place(other, set->line);
                            break;
                        }
                    }
                }
                // Handed whole to a function of the app that sets it on its
                // parameter (`configureNameCard(*card, router)`).
                if (judged.installedAt.empty() && !object.variable.empty()) {
                    const size_t from = object.offset;
                    const size_t to = object.local ? object.scopeEnd : facts.code.size();
                    const std::regex handed("\\b(\\w+)\\s*\\(([^;]*?[(,]\\s*)?\\*?\\s*" + object.variable + "\\s*[,)]");
                    const std::string span = facts.code.substr(from, to - from);
                    for (auto h = std::sregex_iterator(span.begin(), span.end(), handed); h != std::sregex_iterator() && judged.installedAt.empty(); ++h) {
                        const std::string function = (*h)[1];
                        const size_t position = std::count((*h)[2].first, (*h)[2].second, ',');
                        for (const auto& other : sources) {
                            for (const auto& d : other.definitions) {
                                if (d.name != function)
                                    continue;
                                // The parameter at the argument's place.
                                std::vector<std::string> params(1);
                                int depth = 0;
                                for (char c : d.params) {
                                    depth += (c == '<' || c == '(') - (c == '>' || c == ')');
                                    if (c == ',' && depth == 0)
                                        params.emplace_back();
                                    else
                                        params.back() += c;
                                }
                                if (position >= params.size())
                                    continue;
                                size_t begin = 0;
                                const std::string param = trim(params[position]);
                                const std::string name = identifierBefore(param, param.size(), begin);
                                if (name.empty())
                                    continue;
                                auto set = std::ranges::find_if(other.memberSets, [&](const MemberSet& s) {
                                    return s.receiver == name && s.field == callback.field && s.call == callback.setter && s.offset > d.bodyBegin
                                        && s.offset < d.bodyEnd;
                                });
                                if (set != other.memberSets.end()) {
                                    judged.installedAt = place(other, set->line);
                                    break;
                                }
                            }
                            if (!judged.installedAt.empty())
                                break;
                        }
                    }
                }
                out.push_back(std::move(judged));
            }
        }
        if (!any)
            out.push_back({ &callback, {}, callback.installedAt });
    }
    return out;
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

    std::vector<std::string> headerTexts;
    for (const auto& h : headers)
        headerTexts.push_back(blankCommentsAndLiterals(readText(h)));
    const std::set<std::string> aliases = functionAliases(headerTexts);
    HeaderFindings found;
    for (const auto& h : headers)
        scanHeader(root, h, structPattern, aliases, found);
    for (const auto& s : sources)
        if (s.extension() == ".cpp")
            scanHeader(root, s, structPattern, aliases, found, true);
    std::vector<HookStruct>& hooks = found.hooks;
    std::vector<StaticHook>& statics = found.statics;
    // The classes whose objects carry callbacks: the holders and their
    // subclasses.
    std::set<std::string> madeTypes;
    for (const auto& callback : found.callbacks) {
        madeTypes.insert(callback.holder);
        for (const auto& [name, bases] : found.bases)
            if (derivesFrom(found.bases, name, callback.holder))
                madeTypes.insert(name);
    }
    const std::vector<ClassAlias> aliasedClasses = classAliases(root, headers, headerTexts);
    std::vector<Asked> asked;
    std::vector<TimerMember> timerMembers;
    std::vector<SourceFacts> facts;
    for (const auto& s : sources) {
        scanAsked(root, s, asked);
        scanTimerMembers(root, s, timerMembers);
        findInstalls(root, s, statics);
        facts.push_back(readFacts(root, s, madeTypes, aliasedClasses));
    }
    const std::vector<ObjectCallback> objectCallbacks = judgeObjects(facts, found.callbacks, found.bases, found.members, found.classHeaders);
    // Each optional method judged in each host: the classes that derive
    // from its interface and that no class derives from, with whether one
    // of the classes between (the host included) overrides it.
    std::set<std::string> derivedFrom;
    for (const auto& [name, bases] : found.bases)
        derivedFrom.insert(bases.begin(), bases.end());
    struct HostJudged {
        const OptionalMethod* method;
        std::string host;
        bool overridden { false };
    };
    std::vector<HostJudged> hostsJudged;
    for (const auto& method : found.optionals) {
        bool any = false;
        for (const auto& [name, bases] : found.bases) {
            if (name == method.interface || derivedFrom.contains(name) || !derivesFrom(found.bases, name, method.interface))
                continue;
            any = true;
            bool overridden = false;
            for (const auto& between : classesBetween(found.bases, name, method.interface))
                if (between != method.interface)
                    if (auto it = found.overrides.find(between); it != found.overrides.end() && it->second.contains(method.name))
                        overridden = true;
            hostsJudged.push_back({ &method, name, overridden });
        }
        if (!any)
            hostsJudged.push_back({ &method, {}, false });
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
              "// A callback a class leaves for its owner, on one object the app makes\n"
              "// (\"FILE:LINE NAME\", \"FILE:LINE (returned)\"; \"\": no code makes one),\n"
              "// and where it is set on that object (\"\": nowhere).\n"
              "struct CallbackInfo {\n    const char* name;\n    const char* header;\n    const char* object;\n    const char* installedAt;\n};\n"
              "// A virtual whose default does nothing, in one host that derives from\n"
              "// its interface (\"\": none does), and whether the host overrides it.\n"
              "struct OptionalMethodInfo {\n    const char* name;\n    const char* header;\n    const char* host;\n    bool overridden;\n};\n\n"
              "// A data member whose type holds a platform::Timer, and where.\n"
              "struct TimerMemberInfo {\n    const char* name;\n    const char* where;\n};\n\n"
              "const std::vector<CallbackInfo>& callbacks();\n"
              "const std::vector<OptionalMethodInfo>& optionalMethods();\n"
              "const std::vector<HookStructInfo>& hookStructs();\n"
              "const std::vector<AskedScreen>& askedScreens();\n"
              "const std::vector<StaticHookInfo>& staticHooks();\n"
              "const std::vector<TimerMemberInfo>& timerMembers();\n\n"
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
    for (const auto& c : objectCallbacks)
        source << "        { " << quoted(c.callback->shown) << ", " << quoted(c.callback->header) << ", " << quoted(c.object) << ", "
               << quoted(c.installedAt) << " },\n";
    source << "    };\n    return list;\n}\n\n";
    source << "const std::vector<OptionalMethodInfo>& optionalMethods()\n{\n    static const std::vector<OptionalMethodInfo> list {\n";
    for (const auto& o : hostsJudged)
        source << "        { " << quoted(o.method->shown) << ", " << quoted(o.method->header) << ", " << quoted(o.host) << ", "
               << (o.overridden ? "true" : "false") << " },\n";
    source << "    };\n    return list;\n}\n\n";
    source << "const std::vector<AskedScreen>& askedScreens()\n{\n    static const std::vector<AskedScreen> asked {\n";
    for (const auto& a : asked)
        source << "        { " << quoted(a.name) << ", " << quoted(a.where) << " },\n";
    source << "    };\n    return asked;\n}\n\n";
    source << "const std::vector<TimerMemberInfo>& timerMembers()\n{\n    static const std::vector<TimerMemberInfo> members {\n";
    for (const auto& t : timerMembers)
        source << "        { " << quoted(t.shown) << ", " << quoted(t.where) << " },\n";
    source << "    };\n    return members;\n}\n\n";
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
