// Spinning wheels of rows, one column per component; the row under the
// centre line is selected. A drag turns a wheel; a tap on a row selects it.
#pragma once

#include "platform/ui/DrawnText.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace murrex::platform::ui {

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) { return 1; }
    virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int row, int component) { (void)component; return std::to_string(row); }
    virtual void didSelectRow(PickerView&, int row, int component) { (void)row; (void)component; }
    virtual double widthForComponent(PickerView&, int component) { (void)component; return -1; }
    virtual double rowHeight(PickerView&, int component) { (void)component; return 32; }
};

class PickerView : public View, public DrawsText {
public:
    PickerView();
    explicit PickerView(Rect frame);
    const char* className() const override { return "PickerView"; }

    void setDataSource(PickerViewDataSource* d) { m_dataSource = d; reloadAllComponents(); }
    void setDelegate(PickerViewDelegate* d) { m_delegate = d; reloadAllComponents(); }
    int numberOfComponents() const { return int(m_selected.size()); }
    int numberOfRows(int component);
    void reloadAllComponents();
    void reloadComponent(int component);
    int selectedRow(int component) const;
    void selectRow(int row, int component, bool animated = false);
    std::string titleForRow(int row, int component);
    // Which component a point (in bounds) falls in.
    int componentAt(Point p);

    void draw(GraphicsContext& context) override;
    std::vector<TextRun> drawnText() const override;
    void touchesBegan(const Touches&) override;
    void touchesEnded(const Touches&) override;
    std::string textForSearch() const override;

private:
    double componentWidth(int component);
    // A row's title as drawn `fromCentre` rows off the chosen one, its row at y.
    TextRun rowRun(int row, int component, double x, double y, double rowHeight, int fromCentre);
    PickerViewDataSource* m_dataSource { nullptr };
    PickerViewDelegate* m_delegate { nullptr };
    std::vector<int> m_selected;
    Point m_touchStart;
};

}
