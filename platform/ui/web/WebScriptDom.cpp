// The DOM page scripts see. Its shape lives in a short script of our own
// (kBootstrap) over a few native functions that take node ids; element
// objects are wrappers kept one per node, so the same element compares
// equal and keeps the handlers a page puts on it.
#include "platform/ui/web/WebDom.h"
#include "platform/ui/web/WebScript.h"
#include "platform/ui/web/WebScriptHeap.h"

#include "platform/foundation/Log.h"

#include <duktape.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace murrex::platform::ui::web {

// Evaluates to a function, not a finished DOM: ensureHeap leaves it on the stack and setUpDom
// calls it with the native table as N and the global object as G. The object it returns is stashed
// as "mx", where callEntry looks up fire, click and load by name, so renaming one breaks its C++
// caller. Id 0 stands for no node: wrap(0) is null, and dispatchClick's climb ends on it. For
// style names, cssName turns backgroundColor into background-color and webkitTransform into
// -webkit-transform.
const char* const kBootstrap = R"JS((function (N, G) {
'use strict';
var wrappers = {}, styles = {}, listeners = {}, timers = {};
function Element(id) { Object.defineProperty(this, '__mx', { value: id }); }
function wrap(id) {
    if (!id) return null;
    var w = wrappers[id];
    if (!w) { w = new Element(id); wrappers[id] = w; }
    return w;
}

function wrapAll(list) { var out = []; for (var i = 0; i < list.length; i++) out.push(wrap(list[i])); return out; }
function cssName(k) {
    if (k === 'cssFloat') return 'float';
    var s = String(k).replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); });
    if (/^(webkit|moz|ms|o)-/.test(s)) s = '-' + s;
    return s;
}

function text(args) { var parts = []; for (var i = 0; i < args.length; i++) parts.push(String(args[i])); return parts.join(' '); }
var P = Element.prototype;
['innerHTML', 'innerText', 'textContent', 'className', 'id', 'value', 'checked', 'src', 'href', 'name', 'type', 'title'].forEach(function (name) {
    Object.defineProperty(P, name, {
        get: function () { return N.get(this.__mx, name); },
        set: function (v) { N.set(this.__mx, name, v === null || v === undefined ? '' : String(v)); }
    });
});
['tagName', 'nodeName', 'nodeType', 'scrollHeight', 'scrollWidth', 'offsetHeight', 'offsetWidth', 'offsetTop', 'offsetLeft',
 'clientHeight', 'clientWidth'].forEach(function (name) {
    Object.defineProperty(P, name, { get: function () { return N.get(this.__mx, name); } });
});
[['parentNode', 'parent'], ['parentElement', 'parent'], ['firstElementChild', 'first'], ['lastElementChild', 'last'],
 ['nextElementSibling', 'next'], ['previousElementSibling', 'prev']].forEach(function (pair) {
    Object.defineProperty(P, pair[0], { get: function () { return wrap(N.rel(this.__mx, pair[1])); } });
});
Object.defineProperty(P, 'children', { get: function () { return wrapAll(N.kids(this.__mx)); } });
Object.defineProperty(P, 'style', { get: function () {
    var id = this.__mx;
    if (!styles[id]) {
        var methods = {
            setProperty: function (k, v) { N.setStyle(id, String(k), v === null || v === undefined ? '' : String(v)); },
            getPropertyValue: function (k) { return N.style(id, String(k)); },
            removeProperty: function (k) { N.setStyle(id, String(k), ''); }
        };
        styles[id] = new Proxy({}, {
            get: function (t, k) {
                if (typeof k !== 'string') return undefined;
                if (methods.hasOwnProperty(k)) return methods[k];
                if (k === 'cssText') return N.attr(id, 'style') || '';
                return N.style(id, cssName(k));
            },
            set: function (t, k, v) {
                if (typeof k !== 'string') return true;
                if (k === 'cssText') N.setAttr(id, 'style', String(v)); else N.setStyle(id, cssName(k), v === null || v === undefined ? '' : String(v));
                return true;
            }
        });
    }
    return styles[id];
} });
Object.defineProperty(P, 'classList', { get: function () {
    var el = this;
    function names() { return el.className.split(/\s+/).filter(function (c) { return c; }); }
    return {
        contains: function (c) { return names().indexOf(c) >= 0; },
        add: function () { var n = names(); for (var i = 0; i < arguments.length; i++) if (n.indexOf(arguments[i]) < 0) n.push(arguments[i]); el.className = n.join(' '); },
        remove: function () { var r = Array.prototype.slice.call(arguments); el.className = names().filter(function (c) { return r.indexOf(c) < 0; }).join(' '); },
        toggle: function (c) { if (this.contains(c)) { this.remove(c); return false; } this.add(c); return true; }
    };
} });
P.getAttribute = function (n) { return N.attr(this.__mx, String(n)); };
P.setAttribute = function (n, v) {
  n = String(n);
  if (!/^[^\s"'<>\/=\x00-\x1f\x7f]+$/.test(n)) { var e = new Error("'" + n + "' is not a valid attribute name"); e.name = 'InvalidCharacterError'; throw e; }
  N.setAttr(this.__mx, n, String(v));
};
P.removeAttribute = function (n) { N.removeAttr(this.__mx, String(n)); };
P.hasAttribute = function (n) { return N.attr(this.__mx, String(n)) !== null; };
P.appendChild = function (c) { if (c && c.__mx) N.append(this.__mx, c.__mx); return c; };
P.removeChild = function (c) { if (c && c.__mx) N.remove(this.__mx, c.__mx); return c; };
P.getElementsByTagName = function (t) { return wrapAll(N.byTag(this.__mx, String(t))); };
P.getBoundingClientRect = function () {
    var r = N.rect(this.__mx) || [0, 0, 0, 0];
    return { left: r[0], top: r[1], width: r[2], height: r[3], right: r[0] + r[2], bottom: r[1] + r[3], x: r[0], y: r[1] };
};
function addListener(key, type, fn) {
    if (typeof fn !== 'function') return;
    var list = listeners[key] || (listeners[key] = []);
    list.push({ type: String(type), fn: fn });
}

function removeListener(key, type, fn) {
    var list = listeners[key] || [];
    for (var i = 0; i < list.length; i++) if (list[i].type === type && list[i].fn === fn) { list.splice(i, 1); return; }
}

P.addEventListener = function (type, fn) { addListener(this.__mx, type, fn); };
P.removeEventListener = function (type, fn) { removeListener(this.__mx, type, fn); };
P.click = function () { dispatchClick(this.__mx); };
P.focus = P.blur = function () {};

function Event(type, target) {
    this.type = type; this.target = target; this.currentTarget = target; this.defaultPrevented = false; this.stopped = false;
}

Event.prototype.preventDefault = function () { this.defaultPrevented = true; };
Event.prototype.stopPropagation = function () { this.stopped = true; };

function report(e) { N.log(2, 'script error: ' + (e && e.stack ? e.stack : String(e))); }
function callHandler(el, fn, ev) {
    try {
        if (fn.call(el, ev) === false) ev.defaultPrevented = true;
    } catch (e) { report(e); }
}

function fireOn(key, el, ev, attributeName) {
    ev.currentTarget = el;
    var own = el && Object.prototype.hasOwnProperty.call(el, 'on' + ev.type) ? el['on' + ev.type] : null;
    if (typeof own === 'function') {
        callHandler(el, own, ev);
    } else if (attributeName && el && el.__mx) {
        var code = N.attr(el.__mx, attributeName);
        if (code) {
            var fn;
            try { fn = new Function('event', code); } catch (e) { report(e); }
            if (fn) callHandler(el, fn, ev);
        }
    }
    var list = (listeners[key] || []).slice();
    for (var i = 0; i < list.length; i++) if (list[i].type === ev.type) callHandler(el, list[i].fn, ev);
}

function dispatchClick(id) {
    var target = wrap(id);
    var ev = new Event('click', target);
    for (var node = id; node && !ev.stopped; node = N.rel(node, 'parent')) fireOn(node, wrap(node), ev, 'onclick');
    if (!ev.stopped) fireOn('document', doc, ev, null);
    if (!ev.stopped) fireOn('window', G, ev, null);
    return ev.defaultPrevented;
}

var loc = {};
Object.defineProperty(loc, 'href', { get: function () { return N.href(); }, set: function (v) { N.navigate(String(v)); } });
loc.assign = loc.replace = function (u) { N.navigate(String(u)); };
loc.reload = function () { N.navigate(N.href()); };
loc.toString = function () { return N.href(); };

var doc = {
    getElementById: function (id) { return wrap(N.byId(String(id))); },
    getElementsByTagName: function (t) { return wrapAll(N.byTag(0, String(t))); },
    createElement: function (t) { return wrap(N.create(String(t))); },
    addEventListener: function (type, fn) { addListener('document', type, fn); },
    removeEventListener: function (type, fn) { removeListener('document', type, fn); },
    readyState: 'loading'
};
Object.defineProperty(doc, 'body', { get: function () { return wrap(N.special('body')); } });
Object.defineProperty(doc, 'documentElement', { get: function () { return wrap(N.special('html')); } });
Object.defineProperty(doc, 'head', { get: function () { return wrap(N.special('head')); } });
Object.defineProperty(doc, 'title', { get: function () { return N.title(); }, set: function (v) { N.setTitle(String(v)); } });
Object.defineProperty(doc, 'location', { get: function () { return loc; }, set: function (v) { N.navigate(String(v)); } });
Object.defineProperty(doc, 'URL', { get: function () { return N.href(); } });

G.window = G;
G.self = G;
G.document = doc;
Object.defineProperty(G, 'location', { get: function () { return loc; }, set: function (v) { N.navigate(String(v)); } });
G.console = {
    log: function () { N.log(0, text(arguments)); },
    debug: function () { N.log(0, text(arguments)); },
    info: function () { N.log(0, text(arguments)); },
    warn: function () { N.log(1, text(arguments)); },
    error: function () { N.log(1, text(arguments)); }
};
G.alert = function (m) { N.log(1, 'alert: ' + m); };
G.navigator = { userAgent: 'Mozilla/5.0 (Linux) Murrex', language: 'zh-CN', platform: 'Linux' };
G.addEventListener = function (type, fn) { addListener('window', type, fn); };
G.removeEventListener = function (type, fn) { removeListener('window', type, fn); };
function startTimer(args, repeats) {
    var id = N.timer(Math.max(0, +args[1] || 0), repeats);
    timers[id] = { fn: args[0], args: Array.prototype.slice.call(args, 2), repeats: repeats };
    return id;
}

G.setTimeout = function () { return startTimer(arguments, false); };
G.setInterval = function () { return startTimer(arguments, true); };
G.clearTimeout = G.clearInterval = function (id) { if (timers[id]) { delete timers[id]; N.clearTimer(+id); } };

return {
    fire: function (id) {
        var t = timers[id];
        if (!t) return;
        if (!t.repeats) delete timers[id];
        if (typeof t.fn === 'function') t.fn.apply(G, t.args); else (0, eval)(String(t.fn));
    },
    click: dispatchClick,
    load: function () {
        doc.readyState = 'interactive';
        var ev = new Event('DOMContentLoaded', doc);
        fireOn('document', doc, ev, null);
        doc.readyState = 'complete';
        ev = new Event('load', G);
        if (typeof G.onload === 'function') callHandler(G, G.onload, ev);
        var list = (listeners.window || []).slice();
        for (var i = 0; i < list.length; i++) if (list[i].type === 'load') callHandler(G, list[i].fn, ev);
        var body = N.special('body');
        var code = body ? N.attr(body, 'onload') : null;
        if (code) { try { (new Function('event', code)).call(G, ev); } catch (e) { report(e); } }
    }
};
}))JS";

namespace {

using Heap = WebScript::Heap;

// Recovers the Heap from the user data given to duk_create_heap along with the allocator
// callbacks, so no global table from context to page is needed. The cast holds only while
// ensureHeap passes a Heap* there.
Heap& heapOf(duk_context* ctx)
{
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<Heap*>(functions.udata);
}

// Relies on owner, which ensureHeap sets before it creates the Duktape heap, so it is valid in
// every native call, those made during set-up included.
ScriptHost& hostOf(duk_context* ctx) { return heapOf(ctx).owner->host(); }

DomDocument& docOf(duk_context* ctx) { return hostOf(ctx).document(); }

// Turns an id handed over by the script into a node. The result may be null, so each native
// function has to settle what it answers without a node.
DomNode* nodeArg(duk_context* ctx, duk_idx_t index)
{
    // Without this test a missing or non-numeric argument would be read as id 0 and looked up. For
    // numbers, duk_get_uint clamps negatives to 0 and drops fractions, so 7.9 becomes 7.
    if (!duk_is_number(ctx, index))
        return nullptr;
    return docOf(ctx).node(duk_get_uint(ctx, index));
}

// Coerces the stack slot in place, so the original value at that index is gone afterwards. A
// missing argument reads as "undefined", because Duktape fills absent arguments with that value.
std::string stringArg(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    // The safe variant turns an error thrown by a script's toString into text instead of letting
    // it escape from here. The explicit length keeps zero bytes inside the string.
    const char* s = duk_safe_to_lstring(ctx, index, &length);
    return s ? std::string(s, length) : std::string();
}

void pushString(duk_context* ctx, const std::string& s) { duk_push_lstring(ctx, s.data(), s.size()); }

// Leaves one array of ids on the stack, empty for an empty list; wrapAll in the bootstrap turns it
// into element objects.
void pushIds(duk_context* ctx, const std::vector<DomNode*>& nodes)
{
    // duk_push_array returns an absolute index, so it still names the array after each id is
    // pushed on top; duk_put_prop_index then pops that id again.
    duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t i = 0;
    for (DomNode* n : nodes) {
        duk_push_uint(ctx, n->id);
        duk_put_prop_index(ctx, array, i++);
    }
}

// Works out what reading .value gives: the text of a textarea, the chosen option of a select, and
// the value attribute for other elements.
std::string formValue(const DomDocument& doc, const DomNode& n)
{
    if (n.is("textarea"))
        return doc.textContent(n);
    if (n.is("select")) {
        std::vector<const DomNode*> options;
        // Walks the subtree with a stack of its own rather than by recursion, and so also finds
        // options nested in groups.
        std::vector<const DomNode*> stack { &n };
        while (!stack.empty()) {
            const DomNode* at = stack.back();
            stack.pop_back();
            if (at->is("option"))
                options.push_back(at);
            // Children go on in reverse so that they come off in document order; the choice of the
            // first or last option below depends on that order.
            for (auto it = at->children.rbegin(); it != at->children.rend(); ++it)
                stack.push_back(it->get());
        }
        // The first option is the default and a later "selected" one replaces it. The loop does
        // not stop at a match, so with options A, B selected and C selected the answer is C.
        const DomNode* chosen = options.empty() ? nullptr : options.front();
        for (const DomNode* o : options)
            if (o->attribute("selected"))
                chosen = o;
        if (!chosen)
            return {};
        // An option without a value attribute stands for its own text; an attribute that is
        // present but empty still wins and gives "".
        const std::string* v = chosen->attribute("value");
        return v ? *v : doc.textContent(*chosen);
    }
    return n.attributeOr("value");
}

// Backs the bootstrap's property getters. Names with a meaning of their own are handled first; the
// rest, such as id, src, href and title, fall through to the attribute of the same name.
duk_ret_t nativeGet(duk_context* ctx)
{
    DomNode* n = nodeArg(ctx, 0);
    std::string prop = stringArg(ctx, 1);
    // A wrapper can hold an id that no longer finds a node; reading from it gives undefined rather
    // than an error.
    if (!n) {
        duk_push_undefined(ctx);
        return 1;
    }
    ScriptHost& host = hostOf(ctx);
    DomDocument& doc = host.document();
    if (prop == "tagName" || prop == "nodeName") {
        // Element names are given in upper case, so a tag stored as "div" reads "DIV". A node that
        // is not an element answers "#text".
        std::string tag = n->isElement() ? n->tag : "#text";
        if (n->isElement())
            for (char& c : tag)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        pushString(ctx, tag);
    } else if (prop == "nodeType") {
        // The DOM's numbers: 1 for an element, 3 for text and 8, the comment type, for whatever is
        // left.
        duk_push_int(ctx, n->isElement() ? 1 : n->kind == DomNode::Kind::Text ? 3 : 8);
    } else if (prop == "innerHTML") {
        pushString(ctx, doc.innerHTML(*n));
    } else if (prop == "innerText") {
        pushString(ctx, doc.innerText(*n));
    } else if (prop == "textContent") {
        // A text node has its content in its own text field, while an element's is gathered by the
        // document.
        pushString(ctx, n->isElement() ? doc.textContent(*n) : n->text);
    } else if (prop == "className") {
        pushString(ctx, n->attributeOr("class"));
    } else if (prop == "value") {
        pushString(ctx, formValue(doc, *n));
    } else if (prop == "checked") {
        // Presence alone counts, whatever the attribute's value; nativeSet keeps to this by
        // removing the attribute to uncheck.
        duk_push_boolean(ctx, n->attribute("checked") != nullptr);
    } else if (prop == "scrollHeight" || prop == "scrollWidth" || prop == "offsetHeight" || prop == "offsetWidth" || prop == "clientHeight"
        || prop == "clientWidth" || prop == "offsetTop" || prop == "offsetLeft") {
        // For body and html the two scroll sizes describe the whole laid-out page. Their offset
        // and client sizes still come from their own boxes below.
        bool page = n == doc.body() || n == doc.documentElement();
        if (page && prop == "scrollHeight") {
            duk_push_number(ctx, host.pageHeight());
            return 1;
        }
        if (page && prop == "scrollWidth") {
            duk_push_number(ctx, host.pageWidth());
            return 1;
        }
        // boxOf lays the page out first when it has changed, so a script that alternates between
        // changing the tree and reading a size can cause a layout on each turn.
        std::optional<Rect> box = host.boxOf(n->id);
        Rect r = box.value_or(Rect());
        // The names were narrowed by the condition above, so the suffix is enough to tell width
        // from height. Scroll, offset and client sizes all give the same border box here, and the
        // offsets count from the top left of the page.
        double v = prop == "offsetTop" ? r.y()
            : prop == "offsetLeft"     ? r.x()
            : prop.ends_with("Width")  ? r.width()
                                       : r.height();
        duk_push_number(ctx, v);
    } else {
        // A missing attribute reads as "" through a property, whereas getAttribute, by way of
        // nativeAttr, reports null.
        const std::string* value = n->attribute(prop);
        if (value)
            pushString(ctx, *value);
        else
            pushString(ctx, "");
    }
    return 1;
}

// Counterpart of nativeGet for the writable properties. The bootstrap's setter has already turned
// the value into text, with null and undefined as "". A call without a node does nothing.
duk_ret_t nativeSet(duk_context* ctx)
{
    DomNode* n = nodeArg(ctx, 0);
    std::string prop = stringArg(ctx, 1);
    std::string value = stringArg(ctx, 2);
    if (!n)
        return 0;
    DomDocument& doc = docOf(ctx);
    if (prop == "innerHTML")
        doc.setInnerHTML(*n, value);
    else if (prop == "innerText" || prop == "textContent")
        doc.setTextContent(*n, value);
    else if (prop == "className")
        doc.setAttribute(*n, "class", value);
    else if (prop == "value" && n->is("textarea"))
        doc.setTextContent(*n, value);
    else if (prop == "checked") {
        // The value arrives as text, so el.checked = false comes in as "false", 0 as "0" and null
        // as "". All three remove the attribute; true or any other text sets it.
        if (value.empty() || value == "false" || value == "0")
            doc.removeAttribute(*n, "checked");
        else
            doc.setAttribute(*n, "checked", "checked");
    } else
        doc.setAttribute(*n, prop, value);
    return 0;
}

// Serves the get side of the style proxy and getPropertyValue. The proxy has converted camel case
// names by then, while getPropertyValue passes the name as written.
duk_ret_t nativeStyle(duk_context* ctx)
{
    DomNode* n = nodeArg(ctx, 0);
    if (!n) {
        pushString(ctx, "");
        return 1;
    }
    pushString(ctx, docOf(ctx).styleProperty(*n, stringArg(ctx, 1)));
    return 1;
}

duk_ret_t nativeSetStyle(duk_context* ctx)
{
    // removeProperty has no native function of its own: it arrives here with an empty value, as
    // does assigning null or undefined to a style.
    if (DomNode* n = nodeArg(ctx, 0))
        docOf(ctx).setStyleProperty(*n, stringArg(ctx, 1), stringArg(ctx, 2));
    return 0;
}

// Tells a missing attribute (null) from an empty one (""). hasAttribute is built on that
// difference, and fireOn uses the result to find inline handlers such as onclick.
duk_ret_t nativeAttr(duk_context* ctx)
{
    DomNode* n = nodeArg(ctx, 0);
    std::string name = stringArg(ctx, 1);
    // Lower-casing the name makes getAttribute('onClick') find onclick. The cast to unsigned char
    // is needed because tolower is undefined for negative char values.
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string* value = n ? n->attribute(name) : nullptr;
    if (value)
        pushString(ctx, *value);
    else
        duk_push_null(ctx);
    return 1;
}

duk_ret_t nativeSetAttr(duk_context* ctx)
{
    // The check for a valid attribute name is made in the bootstrap's setAttribute, not here;
    // cssText also comes this way, with the fixed name style.
    if (DomNode* n = nodeArg(ctx, 0))
        docOf(ctx).setAttribute(*n, stringArg(ctx, 1), stringArg(ctx, 2));
    return 0;
}

duk_ret_t nativeRemoveAttr(duk_context* ctx)
{
    if (DomNode* n = nodeArg(ctx, 0))
        docOf(ctx).removeAttribute(*n, stringArg(ctx, 1));
    return 0;
}

// The neighbour of a node among elements: parent, first, last, next, prev.
duk_ret_t nativeRel(duk_context* ctx)
{
    // One function serves six DOM properties, told apart by the word the bootstrap passes. An
    // unknown word or a missing node leaves found null and so answers 0.
    DomNode* n = nodeArg(ctx, 0);
    std::string which = stringArg(ctx, 1);
    DomNode* found = nullptr;
    if (n && which == "parent") {
        // The "#document" root is not handed out as a parent, so html's parent is null.
        // dispatchClick's climb therefore stops at html and then goes on to the document and
        // window listeners itself.
        found = n->parent && n->parent->isElement() && n->parent->tag != "#document" ? n->parent : nullptr;
    } else if (n && (which == "first" || which == "last")) {
        auto& kids = n->children;
        if (which == "first") {
            // Text and other non-element children are skipped, as firstElementChild and
            // lastElementChild require; the search from the back does the same.
            for (auto& c : kids)
                if (c->isElement()) {
                    found = c.get();
                    break;
                }
        } else {
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if ((*it)->isElement()) {
                    found = it->get();
                    break;
                }
        }
    } else if (n && n->parent && (which == "next" || which == "prev")) {
        auto& kids = n->parent->children;
        // Siblings are found through the parent's child list, by searching for this node's place
        // in it. The cost of each step grows with the number of siblings.
        auto self = std::find_if(kids.begin(), kids.end(), [&](auto& c) { return c.get() == n; });
        if (self != kids.end()) {
            if (which == "next") {
                for (auto it = self + 1; it != kids.end(); ++it)
                    if ((*it)->isElement()) {
                        found = it->get();
                        break;
                    }
            } else {
                // Steps back before looking, so the node itself is passed over and begin() is
                // never decremented. From position 2 it looks at 1, then 0, and then stops.
                for (auto it = self; it != kids.begin();) {
                    --it;
                    if ((*it)->isElement()) {
                        found = it->get();
                        break;
                    }
                }
            }
        }
    }
    // No neighbour is sent as 0, which wrap turns into null and which ends the loop in
    // dispatchClick.
    duk_push_uint(ctx, found ? found->id : 0);
    return 1;
}

// Gives direct children that are elements, in tree order; an unknown node has an empty list rather
// than an error.
duk_ret_t nativeKids(duk_context* ctx)
{
    std::vector<DomNode*> kids;
    if (DomNode* n = nodeArg(ctx, 0))
        for (auto& c : n->children)
            if (c->isElement())
                kids.push_back(c.get());
    pushIds(ctx, kids);
    return 1;
}

duk_ret_t nativeById(duk_context* ctx)
{
    DomNode* n = docOf(ctx).elementById(stringArg(ctx, 0));
    // A lookup that fails gives 0, so getElementById returns null to the page.
    duk_push_uint(ctx, n ? n->id : 0);
    return 1;
}

// Serves both document.getElementsByTagName, which passes id 0 for the whole document, and the
// element method, which passes its own id. The result is a plain array taken now, not a list that
// follows later changes.
duk_ret_t nativeByTag(duk_context* ctx)
{
    DomDocument& doc = docOf(ctx);
    std::string tag = stringArg(ctx, 1);
    std::vector<DomNode*> all = doc.elementsByTag(tag);
    DomNode* scope = duk_get_uint(ctx, 0) ? nodeArg(ctx, 0) : nullptr;
    if (scope) {
        // Descendants of the scope only.
        std::erase_if(all, [&](DomNode* n) {
            // Starts at the parent, so the scope itself is left out even when its tag matches. A
            // match whose ancestors run out without meeting the scope is erased.
            for (DomNode* p = n->parent; p; p = p->parent)
                if (p == scope)
                    return false;
            return true;
        });
    } else if (duk_get_uint(ctx, 0)) {
        // A non-zero id that finds no node must give an empty list; without this branch it would
        // look like the document-wide case and return every match.
        all.clear();
    }
    pushIds(ctx, all);
    return 1;
}

duk_ret_t nativeSpecial(duk_context* ctx)
{
    DomDocument& doc = docOf(ctx);
    std::string which = stringArg(ctx, 0);
    // Only "body" and "head" are told apart; any other word gives the document element, which the
    // bootstrap asks for as "html".
    DomNode* n = which == "body" ? doc.body() : which == "head" ? doc.head() : doc.documentElement();
    duk_push_uint(ctx, n ? n->id : 0);
    return 1;
}

duk_ret_t nativeCreate(duk_context* ctx)
{
    // Only creates the element; the page places it with appendChild, which is a separate native
    // call.
    DomNode* n = docOf(ctx).createElement(stringArg(ctx, 0));
    duk_push_uint(ctx, n ? n->id : 0);
    return 1;
}

duk_ret_t nativeAppend(duk_context* ctx)
{
    DomNode* parent = nodeArg(ctx, 0);
    DomNode* child = nodeArg(ctx, 1);
    // The && chain keeps a null node from being dereferenced. The boolean says whether the
    // document accepted the move, but the bootstrap's appendChild ignores it and returns the child
    // in either case.
    duk_push_boolean(ctx, parent && child && docOf(ctx).appendChild(*parent, *child));
    return 1;
}

duk_ret_t nativeRemove(duk_context* ctx)
{
    // Both nodes are needed because the caller names the parent too; whether the child is really
    // removed from it is decided by the document's removeChild.
    DomNode* parent = nodeArg(ctx, 0);
    DomNode* child = nodeArg(ctx, 1);
    duk_push_boolean(ctx, parent && child && docOf(ctx).removeChild(*parent, *child));
    return 1;
}

// Answers in window coordinates, unlike offsetTop and offsetLeft, which stay relative to the page.
duk_ret_t nativeRect(duk_context* ctx)
{
    ScriptHost& host = hostOf(ctx);
    DomNode* n = nodeArg(ctx, 0);
    std::optional<Rect> box = n ? host.boxOf(n->id) : std::nullopt;
    // Null covers both an unknown node and one without a box; getBoundingClientRect replaces it
    // with four zeros.
    if (!box) {
        duk_push_null(ctx);
        return 1;
    }
    Point scroll = host.scrollOffset();
    // A box 900 px down a page scrolled by 850 px is reported at 50, and one scrolled past the top
    // gets a negative y.
    double values[] = { box->x() - scroll.x, box->y() - scroll.y, box->width(), box->height() };
    duk_idx_t array = duk_push_array(ctx);
    for (duk_uarridx_t i = 0; i < 4; ++i) {
        duk_push_number(ctx, values[i]);
        duk_put_prop_index(ctx, array, i);
    }
    return 1;
}

duk_ret_t nativeTitle(duk_context* ctx)
{
    pushString(ctx, docOf(ctx).title());
    return 1;
}

duk_ret_t nativeSetTitle(duk_context* ctx)
{
    DomDocument& doc = docOf(ctx);
    // With several title elements only the first is changed. Without one, a new title is made
    // under head; a document that has no head either stays as it is.
    std::vector<DomNode*> titles = doc.elementsByTag("title");
    DomNode* title = titles.empty() ? nullptr : titles.front();
    if (!title && doc.head()) {
        title = doc.createElement("title");
        if (title)
            doc.appendChild(*doc.head(), *title);
    }
    // Old and newly made titles both get their text here, after the new one has been put in the
    // tree.
    if (title)
        doc.setTextContent(*title, stringArg(ctx, 0));
    return 0;
}

duk_ret_t nativeHref(duk_context* ctx)
{
    pushString(ctx, hostOf(ctx).pageURL());
    return 1;
}

duk_ret_t nativeNavigate(duk_context* ctx)
{
    // Only hands the request to the host, which carries it out once the script has returned, so
    // the statements after a location change still run against the current document.
    hostOf(ctx).navigate(stringArg(ctx, 0));
    return 0;
}

// Starts the timer at the host and returns the host's id. The bootstrap files the callback under
// that id, and fireTimer must pass the same one back for fire to find it.
duk_ret_t nativeTimer(duk_context* ctx)
{
    double ms = duk_get_number_default(ctx, 0, 0);
    // The bootstrap has already turned NaN and negative delays into 0, but an infinite one gets
    // through and becomes 0 here.
    if (!std::isfinite(ms) || ms < 0)
        ms = 0;
    // Delays are capped at a day, 86,400,000 ms: a finite 1e9 is cut to that, while an infinite
    // delay was already made 0 above.
    duk_push_int(ctx, hostOf(ctx).startTimer(std::min(ms, 24.0 * 3600 * 1000), duk_to_boolean(ctx, 1)));
    return 1;
}

duk_ret_t nativeClearTimer(duk_context* ctx)
{
    // clearTimeout and clearInterval call this only for ids still in the bootstrap's table. A
    // one-shot timer leaves the table as it fires, so clearing it afterwards never reaches the
    // host.
    hostOf(ctx).stopTimer(duk_get_int(ctx, 0));
    return 0;
}

duk_ret_t nativeLog(duk_context* ctx)
{
    // Level 2 comes from report, for errors the bootstrap caught in a handler; 1 from
    // console.warn, console.error and alert; 0 from the other console calls. Since caught errors
    // do not fail the entry, enter does not add them to its error count.
    int level = duk_get_int(ctx, 0);
    std::string text = stringArg(ctx, 1);
    // Limits what one call can put in the log: 2001 bytes become the first 2000 plus three dots.
    if (text.size() > 2000)
        text = text.substr(0, 2000) + "...";
    if (level >= 2)
        logWarning(kScriptLog, text);
    else if (level == 1)
        logInfo(kScriptLog, "console: " + text);
    else
        logDebug(kScriptLog, "console: " + text);
    return 0;
}

// Duktape looks at the clock only every few thousand instructions, and a
// DOM call can copy a whole page: each one first checks the time budget, so a
// loop of them ends on time too. Nothing here owns memory for the throw to leak.
template<duk_c_function F>
duk_ret_t guarded(duk_context* ctx)
{
    Heap& heap = heapOf(ctx);
    // running is false while ensureHeap sets the heap up, so native calls made then are not
    // limited. The deadline itself already counts as late.
    if (heap.running && WebScript::now() >= heap.deadline) {
        // Set before the throw so that enter treats the entry as cut off even if the script
        // catches the error. When callHandler catches it, report calls N.log, which comes through
        // here and throws again, so the remaining handlers do not run.
        heap.timedOut = true;
        // duk_error does not return; the return only satisfies the signature.
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "script ran past its time budget");
    }
    return F(ctx);
}

}

// Installed by setUpDom as the bootstrap's N, so each name must match its use there. The number is
// the argument count: Duktape pads or trims the stack to it, and a function must not read an index
// beyond it. New entries need the guarded wrapper to keep to the time budget, and the row of nulls
// ends the list for duk_put_function_list.
const duk_function_list_entry kNatives[] = {
    { "get", guarded<nativeGet>, 2 },
    { "set", guarded<nativeSet>, 3 },
    { "style", guarded<nativeStyle>, 2 },
    { "setStyle", guarded<nativeSetStyle>, 3 },
    { "attr", guarded<nativeAttr>, 2 },
    { "setAttr", guarded<nativeSetAttr>, 3 },
    { "removeAttr", guarded<nativeRemoveAttr>, 2 },
    { "rel", guarded<nativeRel>, 2 },
    { "kids", guarded<nativeKids>, 1 },
    { "byId", guarded<nativeById>, 1 },
    { "byTag", guarded<nativeByTag>, 2 },
    { "special", guarded<nativeSpecial>, 1 },
    { "create", guarded<nativeCreate>, 1 },
    { "append", guarded<nativeAppend>, 2 },
    { "remove", guarded<nativeRemove>, 2 },
    { "rect", guarded<nativeRect>, 1 },
    { "title", guarded<nativeTitle>, 0 },
    { "setTitle", guarded<nativeSetTitle>, 1 },
    { "href", guarded<nativeHref>, 0 },
    { "navigate", guarded<nativeNavigate>, 1 },
    { "timer", guarded<nativeTimer>, 2 },
    { "clearTimer", guarded<nativeClearTimer>, 1 },
    { "log", guarded<nativeLog>, 2 },
    { nullptr, nullptr, 0 },
};

}
