// What a table and a grid share about their cells: cells made by factories
// registered under an identifier, pools of cells that scrolled out waiting
// to be used again, and the cells on screen by index path.
#pragma once

#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

// Cell: a View with reuseIdentifier() and prepareForReuse().
template <class Cell>
class CellReuse {
public:
    using Factory = std::function<Ref<Cell>()>;

    void registerCell(const std::string& identifier, Factory factory) { m_factories[identifier] = std::move(factory); }
    bool hasFactory(const std::string& identifier) const { return m_factories.count(identifier) > 0; }

    // A pooled cell, prepared for reuse; else a new one from the
    // identifier's factory; else null.
    Ref<Cell> dequeue(const std::string& identifier)
    {
        if (auto it = m_pool.find(identifier); it != m_pool.end() && !it->second.empty()) {
            Ref<Cell> cell = std::move(it->second.back());
            it->second.pop_back();
            cell->prepareForReuse();
            return cell;
        }
        if (auto it = m_factories.find(identifier); it != m_factories.end())
            return it->second();
        return nullptr;
    }

    // Called with every cell that leaves the screen, before it is pooled.
    void setRecycleObserver(std::function<void(Cell*)> observer) { m_onRecycle = std::move(observer); }

    // Takes a cell off the screen; one with an identifier waits in its pool.
    void recycle(Ref<Cell> cell)
    {
        if (!cell)
            return;
        cell->removeFromSuperview();
        if (m_onRecycle)
            m_onRecycle(cell.get());
        if (!cell->reuseIdentifier().empty())
            m_pool[cell->reuseIdentifier()].push_back(std::move(cell));
    }
    size_t pooled(const std::string& identifier) const
    {
        auto it = m_pool.find(identifier);
        return it == m_pool.end() ? 0 : it->second.size();
    }

    // Cells on screen.
    void show(IndexPath indexPath, Ref<Cell> cell) { m_visible[indexPath] = std::move(cell); }
    bool isShown(IndexPath indexPath) const { return m_visible.count(indexPath) > 0; }
    Cell* cellAt(IndexPath indexPath) const
    {
        auto it = m_visible.find(indexPath);
        return it == m_visible.end() ? nullptr : it->second.get();
    }
    std::optional<IndexPath> indexPathOf(const Cell* cell) const
    {
        for (const auto& [ip, c] : m_visible)
            if (c.get() == cell)
                return ip;
        return std::nullopt;
    }
    std::vector<Cell*> visibleCells() const
    {
        std::vector<Cell*> out;
        for (const auto& [ip, c] : m_visible)
            out.push_back(c.get());
        return out;
    }
    std::vector<IndexPath> visibleIndexPaths() const
    {
        std::vector<IndexPath> out;
        for (const auto& [ip, c] : m_visible)
            out.push_back(ip);
        return out;
    }
    const std::map<IndexPath, Ref<Cell>>& visible() const { return m_visible; }

    // Recycles the cell on screen at the index path, if any.
    void recycleAt(IndexPath indexPath)
    {
        if (auto it = m_visible.find(indexPath); it != m_visible.end()) {
            Ref<Cell> cell = std::move(it->second);
            m_visible.erase(it);
            recycle(std::move(cell));
        }
    }
    // Recycles every cell on screen for which gone(indexPath) holds.
    template <class Gone>
    void recycleVisibleIf(Gone gone)
    {
        for (auto it = m_visible.begin(); it != m_visible.end();) {
            if (gone(it->first)) {
                Ref<Cell> cell = std::move(it->second);
                it = m_visible.erase(it);
                recycle(std::move(cell));
            } else {
                ++it;
            }
        }
    }
    void recycleAllVisible()
    {
        recycleVisibleIf([](IndexPath) { return true; });
    }

private:
    std::map<std::string, Factory> m_factories;
    std::map<std::string, std::vector<Ref<Cell>>> m_pool;
    std::map<IndexPath, Ref<Cell>> m_visible;
    std::function<void(Cell*)> m_onRecycle;
};

}
