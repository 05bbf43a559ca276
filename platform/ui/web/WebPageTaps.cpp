// Taps on a page: handlers first, then the link or the form under the
// tap; a form's fields sent as a query or a POST body.
#include "platform/ui/web/WebPage.h"
#include "platform/ui/web/WebPageParts.h"

#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <cctype>

namespace murrex::platform::ui::web {

bool WebPage::tap(Point point)
{
    DomNode* node = nodeAt(point);
    if (!node)
        return false;
    // The id is kept because the pointer may not survive the handlers.
    uint32_t id = node->id;
    bool handlers = false;
    // A tap on a child also counts for its ancestors, so an onclick anywhere up the tree is
    // enough.
    for (DomNode* n = node; n; n = n->parent)
        if (n->attribute("onclick"))
            handlers = true;
    bool prevented = false;
    if (handlers || m_script.hasHeap()) {
        // When scripts are stopped the work does not run and prevented stays false, so links and
        // forms go on working without them.
        charged([&] { prevented = m_script.click(id); });
        // Runs before prevented is looked at: a handler that sets a new location and also prevents
        // the default still gets its navigation.
        afterScript();
    }
    if (prevented)
        return true;
    node = m_dom.node(id); // handlers may have replaced it
    // Goes from the innermost element outwards, so a tap on a picture inside a link reaches the
    // link.
    for (DomNode* n = node; n; n = n->parent) {
        if (n->is("a") && n->attribute("href")) {
            follow(*n);
            return true;
        }
        // A button without a type submits; an input has to say so.
        bool submitButton = (n->is("input") && (n->attributeOr("type") == "submit" || n->attributeOr("type") == "image"))
            || (n->is("button") && n->attributeOr("type", "submit") == "submit");
        if (submitButton) {
            // A submit button outside any form does not end the search: the outer loop climbs on
            // and may still find a link.
            for (DomNode* f = n->parent; f; f = f->parent)
                if (f->is("form")) {
                    submit(*f, n);
                    return true;
                }
        }
    }
    // Nothing was followed or sent, but an onclick on the way up still counts as having taken the
    // tap.
    return handlers;
}

void WebPage::follow(const DomNode& anchor)
{
    // A copy, which h points into: a javascript: address may change the document and with it the
    // anchor, so neither is read after evaluatePage().
    std::string href = anchor.attributeOr("href");
    std::string_view h = trimmedURL(href);
    if (h.starts_with("javascript:")) {
        evaluatePage(percentDecoded(h.substr(11)));
        return;
    }
    if (h.starts_with("#"))
        return; // a place in this page
    if (m_host.navigate)
        m_host.navigate(WebRequest(linkTarget(h)), WebNavigationType::LinkClicked);
}

void WebPage::submit(const DomNode& form, const DomNode* submitter)
{
    std::string query;
    auto add = [&](const std::string& name, const std::string& value) {
        // Fields without a name are not sent; the others are joined as "a=1&b=2".
        if (name.empty())
            return;
        if (!query.empty())
            query += '&';
        query += escapeQueryValue(name) + "=" + escapeQueryValue(value);
    };
    std::vector<const DomNode*> stack { &form };
    while (!stack.empty()) {
        const DomNode* n = stack.back();
        stack.pop_back();
        if (n->is("input")) {
            std::string type = n->attributeOr("type", "text");
            bool button = type == "submit" || type == "image" || type == "button" || type == "reset";
            bool box = type == "checkbox" || type == "radio";
            // Of the buttons only the pressed one is sent, and of the boxes only checked ones: a
            // checked box named "c" without a value gives "c=on".
            if ((!button || n == submitter) && (!box || n->attribute("checked")) && !n->attribute("disabled"))
                add(n->attributeOr("name"), n->attributeOr("value", box ? "on" : ""));
        } else if (n->is("textarea")) {
            add(n->attributeOr("name"), m_dom.textContent(*n));
        } else if (n->is("select")) {
            std::string value;
            // With options a, b (selected) and c, a is taken as the default, b replaces it and c
            // is passed over.
            for (auto& c : n->children)
                if (c->is("option") && (value.empty() || c->attribute("selected")))
                    value = c->attributeOr("value", m_dom.textContent(*c));
            add(n->attributeOr("name"), value);
        } else if (n->is("button") && n == submitter) {
            add(n->attributeOr("name"), n->attributeOr("value"));
        }
        // Pushed in reverse because the stack hands back the last one first; the fields thus come
        // out in document order.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    // A form without an action goes to the page's own address.
    std::string action = linkTarget(form.attributeOr("action", m_url));
    // The fragment has to go before a query is appended, or the fields would end up behind the
    // "#".
    action = action.substr(0, action.find('#'));
    std::string method = form.attributeOr("method", "get");
    for (char& c : method)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    WebRequest request;
    if (method == "post") {
        // The fields go as the body; the action keeps its own query.
        request.url = action;
        request.method = "POST";
        request.body = query;
    } else {
        // The query replaces the action's own.
        request.url = action.substr(0, action.find('?')) + (query.empty() ? std::string() : "?" + query);
    }
    if (m_host.navigate)
        m_host.navigate(request, WebNavigationType::FormSubmitted);
}

}
