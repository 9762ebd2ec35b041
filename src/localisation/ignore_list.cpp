/*
 * Builds the default list of "key=value" rows, keyed by a form name alone or by form, component
 * and sub-key joined with hyphens. Three shapes appear: a bare form key that keeps the form's
 * caption, a "-replace=" row with no section for a component that is left alone, and a pair of
 * rows that points a key at an entry of another section. Message-table texts point into the
 * Data-const section by MessageRow number; the shared entries point at the sections and keys named
 * in their table. Each call builds a fresh list.
 */
#include "localisation/ignore_list.h"

#include "localisation/message_table.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The section that every message redirection points into.
const QString MessageSection = u"Data-const"_s;

struct Redirection
{
    QString form;
    QString key; // a component name, or a component name with its sub-key
    QString section;
    QString target;
};

// A redirection is two rows: "F-K-replace=section" and "F-K=key in that section".
void AddRedirection(QStringList &rows, const Redirection &r)
{
    // The replace row names the section and the plain row names the key inside it, both under the
    // same form and component key.
    rows.append(r.form + u'-' + r.key + u"-replace="_s + r.section);
    rows.append(r.form + u'-' + r.key + u'=' + r.target);
}

void AddMessageRedirection(QStringList &rows, const QString &form, const QString &key, int row)
{
    // The row number is written as decimal text and becomes the key looked up in the message
    // section.
    AddRedirection(rows, {form, key, MessageSection, QString::number(row)});
}

} // namespace

QStringList DefaultIgnoreList()
{
    const QString mainForm = u"shutdown_manager"_s;
    const QString confirmForm = u"ShutdownConfirmWindow"_s;
    const QString aboutForm = u"frmAbout"_s;
    const QString errorForm = u"ErrorMessageFormBrx3"_s;

    QStringList rows;

    // Forms whose caption stays as designed.
    rows.append(mainForm + u'=');
    // An empty value keeps the form's caption as designed; the error form's row carries a value
    // instead.
    rows.append(confirmForm + u'=');
    rows.append(errorForm + u"=186"_s);

    // Components that are never translated.
    for (const QString &component : {u"itmEnglish"_s, u"sbmLanguage"_s})
        rows.append(mainForm + u'-' + component + u"-replace="_s);
    for (const QString &component : {u"Label1"_s, u"Label3"_s, u"Label4"_s})
        rows.append(aboutForm + u'-' + component + u"-replace="_s);

    // Texts taken from the message table's section.
    for (const int label : {1, 2, 5, 11})
        AddMessageRedirection(rows, mainForm, u"SpTBXLabel"_s + QString::number(label), MessageRow::Sec);
    for (const int label : {4, 7, 10, 13})
        AddMessageRedirection(rows, mainForm, u"SpTBXLabel"_s + QString::number(label), MessageRow::Min);
    for (const int label : {3, 6, 9, 12})
        AddMessageRedirection(rows, mainForm, u"SpTBXLabel"_s + QString::number(label), MessageRow::Hrs);
    // A key may carry a sub-key after a further hyphen, as in this column entry and the list
    // view's reset and autosize entries below.
    AddMessageRedirection(rows, mainForm, u"BrixTntListView1-columns0"_s, MessageRow::Action);
    AddMessageRedirection(rows, mainForm, u"itmExit"_s, MessageRow::Exit);
    AddMessageRedirection(rows, confirmForm, u"TntButton1"_s, MessageRow::Cancel);
    AddMessageRedirection(rows, errorForm, u"SpTBXButton1"_s, MessageRow::Restart);

    // Texts shared with sections that the sibling tools translate too.
    const Redirection shared[] = {
        {mainForm, u"SpTBXButton13"_s, u"startup_manager-TSpTBXDockablePanelPlus"_s, u"SpTBXDockablePanel1"_s},
        {mainForm, u"SpTBXSubmenuItem2"_s, u"Mgr_main_form-TSpTBXSubmenuItem"_s, u"miTheme"_s},
        {mainForm, u"btnOptions"_s, u"Mgr_main_form-TSpTBXSubmenuItem"_s, u"miView"_s},
        {mainForm, u"SpTBXItem5"_s, u"startup_manager-TSpTBXItem"_s, u"SpTBXItem9"_s},
        {mainForm, u"SpTBXItem4"_s, u"startup_manager-TSpTBXItem"_s, u"SpTBXItem8"_s},
        {mainForm, u"SpTBXButton15"_s, u"startup_manager-TSpTBXButton"_s, u"SpTBXSpeedButton6"_s},
        {mainForm, u"SpTBXButton2"_s, u"Mgr_main_form-TSpTBXItem"_s, u"SpTBXItem16"_s},
        {mainForm, u"SpTBXButton19"_s, u"Mgr_main_form-TAction"_s, u"acDelete_4"_s},
        {mainForm, u"itmContact"_s, u"Mgr_main_form-TSpTBXItem"_s, u"SpTBXItem19"_s},
        {mainForm, u"itmHomepage"_s, u"Mgr_main_form-TSpTBXItem"_s, u"miVisitWebSite"_s},
        {mainForm, u"itmUpdate"_s, u"Mgr_main_form-TSpTBXItem"_s, u"SpTBXItem16"_s},
        {mainForm, u"itmAbout"_s, u"Mgr_main_form-TSpTBXItem"_s, u"miAbout"_s},
        {mainForm, u"itmSelectFolder"_s, u"Options_form-TSpTBXLabel"_s, u"SpTBXLabel3"_s},
        {mainForm, u"itmConfirmation1"_s, u"shutdown_manager-TSpTBXItem"_s, u"itmConfirmation2"_s},
        {mainForm, u"BrixTntListView1-reset"_s, u"startup_manager-TBrixTntListView"_s, u"StartupList-reset"_s},
        {mainForm, u"BrixTntListView1-autosize"_s, u"AssistantForm-TBrixTntListView"_s, u"BrixTntListView4-autosize"_s},
        {confirmForm, u"TntButton2"_s, u"shutdown_manager-TSpTBXButton"_s, u"SpTBXButton18"_s},
        {aboutForm, u"btnOK"_s, u"StartupEditor-TSpTBXButton"_s, u"Button1"_s},
    };
    // Each shared entry adds its two rows in table order, after all the message redirections.
    for (const Redirection &r : shared)
        AddRedirection(rows, r);
    return rows;
}

} // namespace corvane
