#include "diagnostics/logwriter.h"

// Placeholder until the queued writer lands: accepts and drops every line.
namespace corvane {

void CommonLogRunEvent(const QString &, const QString &) {}
void CommonLogErrorEvent(const QString &, const QString &, const QString &, bool, std::uint32_t) {}
void SaveAllLogs(bool) {}
void CloseAllLogs() {}
void AddLastLogs(QStringList &) {}
void SaveLogToFile(const QString &, QStringList &lines) { lines.clear(); }

} // namespace corvane
