// Replays fuzz inputs without libFuzzer: every file named on the command line, or every file in
// a directory named there, goes once through the target's LLVMFuzzerTestOneInput(). A crash or an
// abort fails the test; the name of each input is printed first so the culprit is known.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            const QDir dir(path);
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
                if (!name.endsWith(QLatin1String(".md")))
                    inputs.append(dir.filePath(name));
            }
        } else {
            inputs.append(path);
        }
    }
    int replayed = 0;
    for (const QString &path : inputs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray data = file.readAll();
        std::printf("replay %s (%d bytes)\n", qPrintable(path), int(data.size()));
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.constData()),
                               size_t(data.size()));
        ++replayed;
    }
    std::printf("%d inputs replayed\n", replayed);
    return 0;
}
