// What the work of one user writes that user's files through.
//
// A handle is taken when the work starts (UserHandle::current(): the user
// whose folder is in use then) and carried wherever the work ends up
// writing: onto a worker, into a reply handler, into a screen or a pager
// kept across a sign-out. Its writes go into its own user's folder and
// defaults, never into another user's. A late reply of a user who has
// signed out since: what a read brought (a cache, a list) and whatever
// changes what the run holds for the user in use is dropped and logged here
// once another user's folder has come into use (switchUserFolder), so that
// it never reaches the next one's files and no caller checks that for
// itself; the answer to a change that user asked of the service is kept in
// that user's own files all the same (writeOwn: its log of changes, its
// fields of the settings record), which its next sign-in reads.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

class UserDefaults;

class UserHandle {
public:
    // The user whose folder is in use now (the data root's own files when
    // there is none); on a thread running work carried for a user
    // (CarriedUserHandle), that user. One taken on another thread while a
    // change of user is under way belongs to the leaving user, whose stores
    // are closing: it is never in use.
    static UserHandle current();

    // The folder's name inside the data root ("" for the root itself).
    const std::string& name() const { return m_name; }
    // The user's folder: documentsDir() when the handle was taken.
    const std::filesystem::path& folder() const { return m_folder; }
    // The user's folder is still the one in use.
    bool inUse() const;

    // Runs WRITE (it stores WHAT of this user: a file, a store's rows, a
    // setting) while the user's folder is in use, holding off a change of
    // user meanwhile, and gives back WRITE's result. Otherwise WRITE does
    // not run, the drop is logged with WHAT, and the result is false.
    bool write(std::string_view what, const std::function<bool()>& write) const;
    // Runs WRITE, which stores WHAT in this user's own folder only (files
    // named by their path in folder(), never the run's state of the user in
    // use), whether or not that folder is the one in use, holding off a
    // change of user meanwhile: the answer to a change the user asked of the
    // service. Dropped and logged (false) only when the folder is gone or
    // the data root has changed, or for the data root's own handle once a
    // user's folder is in use.
    bool writeOwn(std::string_view what, const std::function<bool()>& write) const;
    // Whether writeOwn reaches this user's folder now.
    bool ownFolderReachable() const;

    // A path inside the user's folder: PATH relative to it, or absolute and
    // inside it; nothing for one that leaves it.
    std::optional<std::filesystem::path> pathInside(const std::filesystem::path& path) const;
    // Files of the user (PATH as pathInside takes it; its folders are made
    // now): the change is handed to the file writer (FileWriter.h), which
    // writes it atomically on a thread of its own, in order, and reads of the
    // file see it at once; the caller never waits for the disk. A path
    // outside the folder is refused. A change of user writes what its
    // leaving user handed over before the folder is left.
    bool writeFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600) const;
    bool writePropertyList(const std::filesystem::path& path, const PlistValue& value) const;
    bool removeFile(const std::filesystem::path& path) const;

    // The user's own defaults (UserDefaults::ofUserFolder): read them
    // freely, change them through setDefault and removeDefault, which hand
    // the file to the file writer at once.
    UserDefaults& defaults() const;
    bool setDefault(const std::string& key, PlistValue value) const;
    bool removeDefault(const std::string& key) const;

    // How many writes were dropped in this run, and what the last few of
    // them stored (as `write` was told, newest last; tests and diagnostics).
    static uint64_t droppedWrites();
    static std::vector<std::string> droppedLately();

private:
    std::string m_name;
    std::filesystem::path m_root;
    std::filesystem::path m_folder;
    uint64_t m_generation { 0 };
    bool m_takenMidChange { false };
};

// While one lives on a thread, UserHandle::current() there gives the handle
// it carries: work started for one user, and everything it starts in turn
// on that thread, stays that user's whoever has signed in since. Opened at
// the top of a worker's task with the handle its starter took.
class CarriedUserHandle {
public:
    explicit CarriedUserHandle(UserHandle account);
    ~CarriedUserHandle();
    CarriedUserHandle(const CarriedUserHandle&) = delete;
    CarriedUserHandle& operator=(const CarriedUserHandle&) = delete;

private:
    std::optional<UserHandle> m_outer;
};

}
