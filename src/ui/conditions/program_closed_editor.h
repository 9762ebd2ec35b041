#pragma once

#include "ui/conditions/condition_editor.h"

QT_BEGIN_NAMESPACE
class QListWidget;
QT_END_NAMESPACE

namespace corvane {

/// The editor of "Closure of a program": the running programs' names with a check box each. An item shows the
/// program's desktop name beside its executable name where it has one; the executable name is what a task keeps.
class TProgramClosedEditor final : public TConditionEditor
{
public:
    using TConditionEditor::TConditionEditor;

    QString SheetName() const override;
    void Create(QWidget *sheet) override;
    bool UsesPresets() const override { return false; }
    void Chosen(bool fillingForm) override;
    void Load(const TShutdownAction &action) override;
    QString Fill(TShutdownAction &action) const override;
    void LoadSettings(const TShutdownSettingValues &) override {}
    void StoreSettings(TShutdownSettingValues &) const override {}
    void UpdateTexts(const QString &caption) override;
    QList<QWidget *> Controls() const override;

    /// Fills the program list with the running programs' names (each with its desktop name and icon where the
    /// installed programs give one), sorted by what the list shows, none ticked.
    void FillProcessesList();
    /// The program list.
    QListWidget *ProcessesListBox() const { return m_list; }

private:
    QListWidget *m_list = nullptr;
};

} // namespace corvane
