#include "platform/launch.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace corvane::platform {

bool StartDetachedProgram(const std::filesystem::path &program, const std::vector<std::u16string> &arguments)
{
    if (program.empty())
        return false;
    QStringList list;
    list.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::u16string &argument : arguments)
        list.append(QString::fromStdU16String(argument));
    // An argument list goes to exec directly: no shell ever sees the path or the arguments.
    return QProcess::startDetached(QFile::decodeName(program.c_str()), list);
}

} // namespace corvane::platform
