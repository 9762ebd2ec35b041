#pragma once

#include <QMainWindow>

namespace corvane {

/// The program's main window.
class Tshutdown_manager final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tshutdown_manager)

public:
    explicit Tshutdown_manager(QWidget *parent = nullptr);
    ~Tshutdown_manager() override;
};

} // namespace corvane
