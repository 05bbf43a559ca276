// A panel that shows one item at a time (icon, title, detail) and slides
// the next one in from the right every 3 s, with a dot per item below.
#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace murrex {

class FunctionSubView : public platform::ui::View, public platform::ui::DrawsText {
public:
    using View::View;
    const char* className() const override { return "FunctionSubView"; }

    const std::string& Icon() const { return m_icon; }
    void setIcon(std::string name) { m_icon = std::move(name); setNeedsDisplay(); }
    const std::string& Title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); setNeedsDisplay(); }
    const std::string& Detail() const { return m_detail; }
    void setDetail(std::string detail) { m_detail = std::move(detail); setNeedsDisplay(); }

    void draw(platform::ui::GraphicsContext& context) override;
    std::vector<platform::ui::TextRun> drawnText() const override;
    std::string textForSearch() const override { return m_title; }

private:
    std::string m_icon;
    std::string m_title;
    std::string m_detail;
};

class FunctionFatherView : public platform::ui::View {
public:
    explicit FunctionFatherView(platform::ui::Rect frame);
    const char* className() const override { return "FunctionFatherView"; }

    void AddFunctionSubView(std::string icon, std::string title, std::string detail);
    // The 3 s step: slides the next item in (0.5 s).
    void onFlashTimer();

    const std::vector<platform::ui::Ref<FunctionSubView>>& _arryView() const { return m_arryView; }
    platform::ui::View* _clipView() const { return m_clipView.get(); }
    int _curViewIndex() const { return m_curViewIndex; }

    void draw(platform::ui::GraphicsContext& context) override;

    static constexpr double kFlashSeconds = 3.0;

private:
    std::vector<platform::ui::Ref<FunctionSubView>> m_arryView;
    platform::ui::Ref<platform::ui::View> m_clipView;
    int m_curViewIndex { 0 };
    platform::ScopedTimer m_flashTimer;
};

}
