#pragma once

#include "localisation/component_adapter.h"

namespace corvane {

/// Dynamic property naming the class a widget is translated as, where its Qt kind's default class does not fit
/// (for example "TSpTBXDockablePanelPlus" on a dock widget, "TAction" on an action, "TSpTBXRadioGroup" on a
/// group box of radio buttons, "TImage" on a picture label).
inline constexpr char TranslationClassProperty[] = "translationClass";

/// Adapters for Qt's widget kinds, each answering under the class name the language files use:
/// top-level widgets are forms; QAbstractButton "TSpTBXButton" (QCheckBox "TSpTBXCheckBox", QRadioButton
/// "TSpTBXRadioButton"); QLabel "TSpTBXLabel"; QGroupBox "TSpTBXGroupBox"; QComboBox "TSpTBXComboBox";
/// QListWidget "TSpTBXListBox"; QTreeWidget "TTreeView"; TBrixTntListView "TBrixTntListView"; QFileDialog
/// "TOpenDialog" or "TSaveDialog"; QDockWidget "TSpTBXDockablePanel"; QMenu "TSpTBXSubmenuItem"; QAction
/// "TSpTBXItem"; a page of a QTabWidget "TSpTBXTabSheet"; TStrList (or an object with a QStringList property
/// "List" marked "TStrList") "TStrList".
ComponentAdapters MakeWidgetAdapters();

} // namespace corvane
