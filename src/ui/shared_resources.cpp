/*
 * Builds the shared data module: the short constructor takes this program's translation
 * environment, the long one makes the translation component, loaded with this program's
 * properties, and the skin manager as the module's children, and each added icon is drawn at 32
 * and 16 pixels into the two lists.
 */
#include "ui/shared_resources.h"

#include "ui/translation/widget_adapters.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The sizes of the two image lists, as the family's tools draw them.
constexpr int LargeImageSize = 32;
constexpr int SmallImageSize = 16;

} // namespace

TData::TData(QObject *parent) : TData(TBrixTransEnvironment::ForThisProgram(), parent) {}

TData::TData(TBrixTransEnvironment environment, QObject *parent) : QObject(parent)
{
    setObjectName(QString::fromUtf16(DataModuleName));
    m_brixTrans1 = new TBrixTrans(MakeWidgetAdapters(), std::move(environment), this);
    m_brixTrans1->setObjectName(u"BrixTrans1"_s);
    LoadBrixTrans1Properties(*m_brixTrans1);
    m_skinManager = new TSkinManager(this);
    m_skinManager->setObjectName(u"SkinManager"_s);
}

TData::~TData() = default;

void TData::AddApplicationIcon(const QIcon &icon)
{
    // A null icon adds to neither list, so the large and small lists keep the same length.
    if (icon.isNull())
        return;
    m_largeImages.append(icon.pixmap(LargeImageSize));
    m_smallImages.append(icon.pixmap(SmallImageSize));
}

} // namespace corvane
