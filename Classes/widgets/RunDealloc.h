// Callbacks that run when an object goes away (gift objects attached to the
// screens that show them).
//
// An object that offers this derives from RunDeallocHost (or holds one as a
// member). Every attached callback runs once, when the host is destroyed,
// in the order attached; attaching a second one never runs the first early.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace murrex {

class RunDeallocExcuter {
public:
    using Block = std::function<void()>;
    RunDeallocExcuter() = default;
    explicit RunDeallocExcuter(Block block) : m_runDeallocBlock(std::move(block)) { }
    ~RunDeallocExcuter()
    {
        if (m_runDeallocBlock)
            m_runDeallocBlock();
    }
    RunDeallocExcuter(const RunDeallocExcuter&) = delete;
    RunDeallocExcuter& operator=(const RunDeallocExcuter&) = delete;

    const Block& runDeallocBlock() const { return m_runDeallocBlock; }
    void setRunDeallocBlock(Block block) { m_runDeallocBlock = std::move(block); }

private:
    Block m_runDeallocBlock;
};

class RunDeallocHost {
public:
    RunDeallocHost() = default;
    RunDeallocHost(const RunDeallocHost&) = delete;
    RunDeallocHost& operator=(const RunDeallocHost&) = delete;
    virtual ~RunDeallocHost()
    {
        // In attach order: each executor runs its callback as it goes.
        for (auto& excuter : m_excuters)
            excuter.reset();
    }

    // A missing callback does nothing.
    void runDeallocBlock(RunDeallocExcuter::Block block)
    {
        if (block)
            m_excuters.push_back(std::make_unique<RunDeallocExcuter>(std::move(block)));
    }
    size_t pendingDeallocBlocks() const { return m_excuters.size(); }

private:
    std::vector<std::unique_ptr<RunDeallocExcuter>> m_excuters;
};

}
