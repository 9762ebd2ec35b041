#pragma once

#include "localisation/translator.h"
#include "ui/base_form.h"
#include "ui/themes.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

namespace corvane {

/// The name the shared data module carries: the message table's section ("Data-const") and the module's own
/// translation key are built from it.
inline constexpr char16_t DataModuleName[] = u"Data";

/// The shared data module, created once at start-up and kept for the whole run: the translation component
/// BrixTrans1 with this program's properties, the skin manager every form follows, and the two image lists of
/// program icons. Its other components serve the family's sibling tools only and have no part in this program.
class TData final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TData)

public:
    /// A module over the running program's language folder and the user's registry.
    explicit TData(QObject *parent = nullptr);
    /// A module whose translation component looks for its files and choices where environment says.
    explicit TData(TBrixTransEnvironment environment, QObject *parent = nullptr);
    ~TData() override;

    /// The translation component every form is translated through.
    TBrixTrans &BrixTrans1() const { return *m_brixTrans1; }
    /// The skin manager.
    TSkinManager &SkinManager() const { return *m_skinManager; }
    /// What every form takes from the module.
    TFormContext FormContext() const { return {m_brixTrans1, m_skinManager}; }

    /// Adds the application's icon to both image lists (large and small program icons).
    void AddApplicationIcon(const QIcon &icon);
    /// The large program icons.
    const QList<QPixmap> &LargeImages() const { return m_largeImages; }
    /// The small program icons.
    const QList<QPixmap> &SmallImages() const { return m_smallImages; }

private:
    TBrixTrans *m_brixTrans1 = nullptr;
    TSkinManager *m_skinManager = nullptr;
    QList<QPixmap> m_largeImages;
    QList<QPixmap> m_smallImages;
};

} // namespace corvane
