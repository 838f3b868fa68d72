/*
 * Loads shared-object packages into the process with dlopen, but first checks the file on disk.
 * The file must exist and be a regular file with an ELF header of this build's word size and byte
 * order, typed as a shared object. Its program header table, its section table (when present) and
 * every segment with file bytes must also lie inside the file's size. LoadPackage runs these
 * checks and then dlopen under one process-wide mutex, so loads never overlap; the two queries
 * take no lock. Every refusal throws Exception with a message naming the file.
 */
#include "PackageLoader.h"

#include "Exceptions.h"
#include "SafeRead.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <mutex>
#include <vector>

namespace {
// Held for the whole of LoadPackage, from the checks to dlopen.
std::mutex LoaderLock;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using TElfHeader = Elf64_Ehdr;
using TProgramHeader = Elf64_Phdr;
// The pointer width picks the ELF class, so a 32-bit build accepts only 32-bit libraries.
constexpr unsigned char NativeClass = ELFCLASS64;
#else
using TElfHeader = Elf32_Ehdr;
using TProgramHeader = Elf32_Phdr;
constexpr unsigned char NativeClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char NativeData = ELFDATA2LSB;
#else
constexpr unsigned char NativeData = ELFDATA2MSB;
#endif

// True when offset + count * size lies within the file (no overflow).
bool Within(quint64 offset, quint64 count, quint64 size, quint64 fileSize) {
    // Division instead of offset + count * size, so a huge count cannot wrap. Example: offset 64,
    // count 13, size 56, fileSize 700 gives (700-64)/56 = 11; 13 > 11 is refused. With size 0,
    // only the offset is checked.
    if (offset > fileSize) return false;
    if (size != 0 && count > (fileSize - offset) / size) return false;
    return true;
}

[[noreturn]] void Refuse(const QString& fileName, const QString& reason) {
    throw Exception(QStringLiteral("Модуль %1 не загружен: %2").arg(fileName, reason));
}
}  // namespace

void CheckModuleFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) Refuse(fileName, QStringLiteral("файла нет"));
    if (!info.isFile()) Refuse(fileName, QStringLiteral("это не файл"));
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) Refuse(fileName, QStringLiteral("файл не читается (%1)").arg(file.errorString()));
    const quint64 size = quint64(file.size());
    TElfHeader header{};
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        Refuse(fileName, QStringLiteral("это не библиотека (%1 байт без заголовка ELF)").arg(size));
    if (header.e_ident[EI_CLASS] != NativeClass || header.e_ident[EI_DATA] != NativeData || header.e_type != ET_DYN)
        Refuse(fileName, QStringLiteral("это не разделяемая библиотека для этого компьютера"));
    const QString cut = QStringLiteral("файл повреждён или обрезан: в нём %1 байт, а его заголовки указывают дальше").arg(size);
    // The entry size must match the native struct, because the table is read below as a raw array
    // of that struct.
    if (header.e_phentsize != sizeof(TProgramHeader) || !Within(header.e_phoff, header.e_phnum, header.e_phentsize, size))
        Refuse(fileName, cut);
    // The section table comes last in a library: a file cut anywhere loses it.
    if (header.e_shoff != 0 && !Within(header.e_shoff, header.e_shnum, header.e_shentsize, size)) Refuse(fileName, cut);
    // A count of zero gives an empty vector; a read of 0 bytes returns 0, so that case passes.
    std::vector<TProgramHeader> segments(header.e_phnum);
    if (!file.seek(qint64(header.e_phoff)) ||
        file.read(reinterpret_cast<char*>(segments.data()), qint64(segments.size() * sizeof(TProgramHeader))) !=
            qint64(segments.size() * sizeof(TProgramHeader)))
        Refuse(fileName, cut);
    for (const TProgramHeader& segment : segments)
        if (segment.p_filesz != 0 && !Within(segment.p_offset, 1, segment.p_filesz, size)) Refuse(fileName, cut);
}

bool IsPackageLoaded(const QString& fileName) {
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toLocal8Bit();
    // RTLD_NOLOAD returns a handle only for an object already mapped, and never loads one.
    void* h = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);  // drops only the reference RTLD_NOLOAD took
    return true;
}

bool IsModuleNameLoaded(const QString& fileName) {
    struct TSearch {
        QString Name;
        bool Found = false;
    } search{QFileInfo(fileName).fileName()};
    // A path with no file name part, such as one ending in a slash, never matches anything.
    if (search.Name.isEmpty()) return false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<TSearch*>(data);
            // The walk can report an entry with an empty name, such as the main program; such
            // entries are skipped.
            if (info->dlpi_name && *info->dlpi_name &&
                QFileInfo(QString::fromLocal8Bit(info->dlpi_name)).fileName() == s->Name)
                s->Found = true;
            // A nonzero return stops dl_iterate_phdr at the first match.
            return s->Found ? 1 : 0;
        },
        &search);
    return search.Found;
}

void LoadPackage(const QString& fileName) {
    std::lock_guard lock(LoaderLock);
    const QFileInfo fi(fileName);
    if (!fi.exists()) throw Exception(QStringLiteral("Package not found: ") + fileName);
    RefuseNonRegularFile(fileName);
    CheckModuleFile(fileName);
    const QByteArray path = fi.absoluteFilePath().toLocal8Bit();
    // The handle is kept for the life of the process: packages are never unloaded.
    if (!dlopen(path.constData(), RTLD_NOW | RTLD_GLOBAL)) {
        // dlerror may return null, which gives an empty reason.
        const char* err = dlerror();
        throw Exception(QStringLiteral("Can't load package %1.\n%2").arg(fileName, QString::fromLocal8Bit(err ? err : "")));
    }
}
