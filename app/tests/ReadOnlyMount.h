#pragma once
// A folder seen on a read-only disk by a child process alone: called in the
// child before it runs its program (a private view of the mounts in which the
// folder is bound to itself read-only). False when the system refuses it.
#include <QByteArray>

#include <sched.h>
#include <sys/mount.h>

// Exit status of a child that could not be given the setting it needs.
constexpr int NoSetupExit = 125;

inline bool MountReadOnlyInChild(const QByteArray& folder) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
