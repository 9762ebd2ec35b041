// "Closure of a program": met once no running process has an executable name in the action's Programs.

#include "engine/condition_kind.h"
#include "engine/request_limits.h"
#include "engine/task_status.h"

#include <QSet>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr TKindWord PhraseOne{u"programOne", u"when %1 has closed"};
constexpr TKindWord PhraseMany{u"programMany", u"when %1 have closed"};
constexpr TKindWord Unseen{u"programUnseen", u"cannot be seen now"};
constexpr TKindWord AllClosed{u"programAllClosed", u"all closed"};
constexpr TKindWord Running{u"programRunning", u"still running: %1"};
constexpr std::array<TKindWord, 5> AllWords{{PhraseOne, PhraseMany, Unseen, AllClosed, Running}};

constexpr std::array<TCommandOption, 1> Options{{{u"--after-exit", u"NAME[,NAME...]", u"names", TOptionValue::Names}}};

// The names joined by separator, the last by lastSeparator ("a, b and c"); only as much as the status can show,
// then an ellipsis, so that a list of any length costs the same.
QString BoundedJoin(const QStringList &names, const QString &separator, const QString &lastSeparator)
{
    // Half the status's room for a condition, so that the phrase around the names is still read in full.
    constexpr qsizetype Room = request_limits::StatusPhraseLength / 2;
    QString text;
    for (qsizetype i = 0; i < names.size() && text.size() <= Room; ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? lastSeparator : separator;
        text += names.at(i).left(Room + 1);
    }
    return BoundedText(text, Room);
}

class TProgramClosedCondition final : public TConditionKind
{
public:
    /// How often a list whose programs are all watched looks at them anyway.
    static constexpr std::chrono::seconds WatchedLook{60};

    std::int32_t Kind() const override { return CondStop; }
    QString Caption() const override { return u"Closure of a program"_s; }
    QString LogName() const override { return u"program"_s; }

    QString LogDetails(const TShutdownAction &action) const override
    {
        QString text;
        if (action.Programs) {
            for (const QString &name : *action.Programs)
                text += name + u"\r\n"_s;
        }
        return text;
    }

    QString ControlWord() const override { return u"programs"_s; }

    QVariantMap RequestValues(const TShutdownAction &action) const override
    {
        return {{u"names"_s, action.Programs.value_or(QStringList())}};
    }

    std::optional<TRequestError> ReadRequest(const QVariantMap &values, TShutdownAction &action) const override
    {
        return ReadRequestNames(values, u"names"_s, action.Programs);
    }

    void Describe(const TShutdownAction &action, StatusProbe &probe, TConditionStatus &status) const override
    {
        const QStringList names = action.Programs.value_or(QStringList());
        QStringList running;
        if (const std::optional<QStringList> &processes = probe.RunningNames()) {
            const QSet<QString> wanted(names.cbegin(), names.cend());
            QSet<QString> seen;
            for (const QString &name : *processes) {
                if (wanted.contains(name) && !seen.contains(name)) {
                    seen.insert(name);
                    running.append(name);
                }
            }
        }
        status.values = {{u"names"_s, names}, {u"running"_s, running}};
        const TStatusWords &words = StatusWords();
        status.state = !probe.RunningNames() ? KindWord(Unseen)
                       : running.isEmpty()   ? KindWord(AllClosed)
                                             : KindWord(Running).arg(BoundedJoin(running, u", "_s, u", "_s));
        status.phrase =
            KindWord(names.size() == 1 ? PhraseOne : PhraseMany).arg(BoundedJoin(names, u", "_s, words.andJoin));
    }

    QString Summary(const TShutdownAction &action) const override
    {
        return BoundedJoin(action.Programs.value_or(QStringList()), u", "_s, u", "_s);
    }

    std::span<const TKindWord> Words() const override { return AllWords; }
    std::span<const TCommandOption> CommandOptions() const override { return Options; }
    QString CommandHelp() const override { return u"when all these programs have closed"_s; }

    QString SuccessName() const override { return u"CondStop"_s; }

    void Prepare(TShutdownAction &action, ConditionProbe &) const override { action.LookAgainSinceBoot.reset(); }

    // Without a program to wait for, the condition would be met at the first tick.
    bool Complete(const TShutdownAction &action) const override
    {
        return action.Programs && !action.Programs->isEmpty();
    }

    std::optional<bool> Test(TShutdownAction &action, ConditionProbe &probe) const override
    {
        const std::optional<bool> running = probe.ProgramRunning(action.Programs ? *action.Programs : QStringList());
        action.LookAgainSinceBoot.reset();
        if (!running)
            return std::nullopt;
        // While every running instance is watched, only the end of one can close them all, and that end is told
        // at once: the tick need not look. A look now and then still sees a program that replaced itself.
        if (*running && probe.ProgramEndsTold())
            action.LookAgainSinceBoot = probe.SinceBoot() + WatchedLook;
        return !*running;
    }
};

} // namespace

const TConditionKind &ProgramClosedCondition()
{
    static const TProgramClosedCondition kind;
    return kind;
}

} // namespace corvane
