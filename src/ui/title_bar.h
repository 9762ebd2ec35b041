#pragma once

#include <QPoint>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QToolButton;
QT_END_NAMESPACE

namespace corvane {

/// The caption buttons a title bar offers, mirroring the form's border icons.
struct TTitleBarButtons
{
    bool minimize = false;
    bool maximize = false;
    bool close = false;
    /// The form's icon at the left end.
    bool icon = false;
};

/// The caption strip a skinned form draws in place of the system caption: icon, caption, the caption buttons the
/// form allows, and dragging the window by it. It follows the window's title and icon and draws with the skin's
/// palette.
class TBrixTitleBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrixTitleBar)

public:
    TBrixTitleBar(TTitleBarButtons buttons, QWidget *parent);
    ~TBrixTitleBar() override;

    /// The buttons and icon this bar shows.
    TTitleBarButtons Buttons() const { return m_buttons; }
    /// The caption shown.
    QString Caption() const;
    /// Shows a caption.
    void SetCaption(const QString &caption);
    /// Shows an icon at the left end (when the bar has one).
    void SetIcon(const QIcon &icon);

    /// The minimise button, or null when the form has none.
    QToolButton *MinimizeButton() const { return m_minimize; }
    /// The maximise button, or null when the form has none.
    QToolButton *MaximizeButton() const { return m_maximize; }
    /// The close button, or null when the form has none.
    QToolButton *CloseButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Glyph
    {
        Minimize,
        Maximize,
        Close,
    };

    QToolButton *AddButton(Glyph glyph);
    QIcon GlyphIcon(Glyph glyph, int side) const;
    void ToggleMaximized();
    void UpdateMetrics();

    const TTitleBarButtons m_buttons;
    QLabel *m_icon = nullptr;
    QLabel *m_caption = nullptr;
    QToolButton *m_minimize = nullptr;
    QToolButton *m_maximize = nullptr;
    QToolButton *m_close = nullptr;
    // Set while the window is moved by hand because the windowing system cannot move it for us.
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace corvane
