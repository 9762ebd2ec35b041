// Translating a form: the engine walks the form's objects, dispatches each through its adapter, applies the
// ignore list and reads the language file. The baseline walks the same objects and sets the same texts without
// the engine, so BM_TranslateForm / BM_SetTextsDirectly is the engine's overhead per form shown.
#include "localisation/translator.h"
#include "ui/translation/widget_adapters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace corvane;

constexpr int ControlsPerKind = 100; // a form a good deal larger than the main window

struct Setup
{
    QTemporaryDir dir;
    QObject data;
    std::unique_ptr<QWidget> form;
    TBrixTrans *trans = nullptr;
    QHash<QString, QString> texts; // object name -> translated text, for the baseline

    Setup()
    {
        QDir(dir.path()).mkpath(u"bin/Language"_s);
        data.setObjectName(u"Data"_s);
        form = std::make_unique<QWidget>();
        form->setObjectName(u"shutdown_manager"_s);
        QString file = u"\uFEFF[shutdown_manager-TSpTBXButton]\r\n"_s;
        for (int i = 0; i < ControlsPerKind; ++i) {
            auto *button = new QPushButton(u"Button"_s, form.get());
            button->setObjectName(u"Button"_s + QString::number(i));
            file += button->objectName() + u"=Кнопка "_s + QString::number(i) + u"\r\n"_s;
            texts.insert(button->objectName(), u"Кнопка "_s + QString::number(i));
        }
        file += u"[shutdown_manager-TSpTBXLabel]\r\n"_s;
        for (int i = 0; i < ControlsPerKind; ++i) {
            auto *label = new QLabel(u"Label"_s, form.get());
            label->setObjectName(u"Label"_s + QString::number(i));
            file += label->objectName() + u"=Метка "_s + QString::number(i) + u"\r\n"_s;
            texts.insert(label->objectName(), u"Метка "_s + QString::number(i));
        }
        QFile out(dir.filePath(u"bin/Language/russian.lng"_s));
        out.open(QIODevice::WriteOnly);
        out.write(QStringEncoder(QStringConverter::Utf16LE)(file));
        out.close();

        TBrixTransEnvironment environment{dir.filePath(u"bin"_s) + u'/', QString(),
                                          std::filesystem::path(dir.filePath(u"registry.reg"_s).toStdU16String()),
                                          QLocale::c()};
        trans = new TBrixTrans(MakeWidgetAdapters(), std::move(environment), &data);
        LoadBrixTrans1Properties(*trans);
        trans->SetCurrentLang(u"russian.lng"_s);
    }
};

void BM_SetTextsDirectly(benchmark::State &state)
{
    Setup setup;
    for (auto _ : state) {
        for (QObject *child : setup.form->children()) {
            if (auto *button = qobject_cast<QPushButton *>(child))
                button->setText(setup.texts.value(child->objectName()));
            else if (auto *label = qobject_cast<QLabel *>(child))
                label->setText(setup.texts.value(child->objectName()));
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * ControlsPerKind);
}
BENCHMARK(BM_SetTextsDirectly)->Unit(benchmark::kMicrosecond);

void BM_TranslateForm(benchmark::State &state)
{
    Setup setup;
    for (auto _ : state) {
        setup.trans->ForgetComponent(setup.form.get());
        setup.trans->TranslateComponent(setup.form.get());
    }
    state.SetItemsProcessed(state.iterations() * 2 * ControlsPerKind);
}
BENCHMARK(BM_TranslateForm)->Unit(benchmark::kMicrosecond);

// A form already in the current language: what every show of a window costs.
void BM_ShowTranslatedForm(benchmark::State &state)
{
    Setup setup;
    setup.trans->TranslateComponent(setup.form.get());
    for (auto _ : state)
        setup.trans->TranslateComponent(setup.form.get());
}
BENCHMARK(BM_ShowTranslatedForm)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
