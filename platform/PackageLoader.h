#pragma once
// Packages: shared objects loaded on demand and never unloaded. Loading one
// runs its static initialisers, which register its classes.
#include <QString>

#pragma GCC visibility push(default)

// Checks a shared object before it is loaded: a file cut short or not a
// library of this machine at all would fault inside the system's loader,
// which cannot be caught. Raises Exception naming the file and what is wrong.
// Every loader of packages, plug-ins and in-process server modules calls it.
void CheckModuleFile(const QString& fileName);

// Loads the package file; raises Exception with the loader's message on failure.
// Loading an already loaded file does nothing.
void LoadPackage(const QString& fileName);
// True when the file is loaded in this process.
bool IsPackageLoaded(const QString& fileName);
// True when a module of this file name (folders ignored) is loaded in this
// process, from whatever folder it came.
bool IsModuleNameLoaded(const QString& fileName);

#pragma GCC visibility pop
