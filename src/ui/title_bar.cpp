/*
 * Draws a caption strip for a form: an optional icon, a bold caption that takes the spare width,
 * then the minimise, maximise and close buttons that TTitleBarButtons asks for. UpdateMetrics
 * sizes the bar and its buttons from the caption font and redraws their glyphs in the palette's
 * ButtonText colour. It runs in the constructor and again on any style, font or palette change.
 * paintEvent fills the bar with a gradient built from the Button colour. The mouse handlers move
 * the window through startSystemMove where the platform accepts it; otherwise a press records the
 * cursor offset and moves follow it until release.
 */
#include "ui/title_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace corvane {

namespace {

// Room around the caption text, and the smallest height that still fits the buttons.
constexpr int CaptionPadding = 5;
constexpr int MinimumHeight = 24;
constexpr int IconSize = 16;
constexpr int ButtonMargin = 3;
// How much lighter and darker the two ends of the bar's gradient are than the skin's button colour.
constexpr int GradientLighter = 112;
constexpr int GradientDarker = 108;
// The caption buttons' glyphs: their room inside the button and the width of their strokes.
constexpr int GlyphInset = 4;
constexpr qreal GlyphStroke = 1.5;
// Name of the property where each button keeps its Glyph as an int, so UpdateMetrics can redraw
// the right glyph.
constexpr char GlyphProperty[] = "titleBarGlyph";

} // namespace

TBrixTitleBar::TBrixTitleBar(TTitleBarButtons buttons, QWidget *parent) : QWidget(parent), m_buttons(buttons)
{
    setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(this);
    // The left margin is one pixel wider than the padding between items.
    layout->setContentsMargins(CaptionPadding + 1, ButtonMargin, ButtonMargin, ButtonMargin);
    layout->setSpacing(CaptionPadding);

    // The icon label exists only when requested; otherwise SetIcon does nothing.
    if (m_buttons.icon) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(IconSize, IconSize);
        layout->addWidget(m_icon);
    }
    m_caption = new QLabel(this);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    m_caption->setForegroundRole(QPalette::ButtonText);
    // A long caption is cut rather than widening the window.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_caption, 1);

    if (m_buttons.minimize) {
        m_minimize = AddButton(Glyph::Minimize);
        // Acts on the top-level window, not on the bar itself.
        connect(m_minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    }
    if (m_buttons.maximize) {
        m_maximize = AddButton(Glyph::Maximize);
        connect(m_maximize, &QToolButton::clicked, this, &TBrixTitleBar::ToggleMaximized);
    }
    if (m_buttons.close) {
        m_close = AddButton(Glyph::Close);
        connect(m_close, &QToolButton::clicked, this, [this] { window()->close(); });
    }
    UpdateMetrics();
}

TBrixTitleBar::~TBrixTitleBar() = default;

QString TBrixTitleBar::Caption() const
{
    return m_caption->text();
}

void TBrixTitleBar::SetCaption(const QString &caption)
{
    m_caption->setText(caption);
}

void TBrixTitleBar::SetIcon(const QIcon &icon)
{
    if (m_icon)
        m_icon->setPixmap(icon.pixmap(IconSize, IconSize));
}

QToolButton *TBrixTitleBar::AddButton(Glyph glyph)
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    // The form's own controls keep the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(GlyphProperty, static_cast<int>(glyph));
    // Buttons are appended after the caption, so they sit at the right in the order minimise,
    // maximise, close.
    layout()->addWidget(button);
    return button;
}

void TBrixTitleBar::UpdateMetrics()
{
    // With a 16-pixel font the height is 16 + 10 = 26; with a 13-pixel font, 23 is raised to 24.
    // At 26 a button is 26 - 6 = 20 pixels across and its glyph 20 - 8 = 12.
    const int height = std::max(MinimumHeight, m_caption->fontMetrics().height() + 2 * CaptionPadding);
    setFixedHeight(height);
    const int buttonSide = height - 2 * ButtonMargin;
    const int glyphSide = buttonSide - 2 * GlyphInset;
    for (QToolButton *button : {m_minimize, m_maximize, m_close}) {
        if (!button)
            continue;
        button->setFixedSize(buttonSide, buttonSide);
        button->setIconSize(QSize(glyphSide, glyphSide));
        // The icon is rebuilt, not just resized, because its stroke colour comes from the current
        // palette.
        button->setIcon(GlyphIcon(static_cast<Glyph>(button->property(GlyphProperty).toInt()), glyphSide));
    }
}

// The glyphs are drawn in the skin's text colour, so they stay visible on light and dark title bars alike.
QIcon TBrixTitleBar::GlyphIcon(Glyph glyph, int side) const
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap has the physical size while painting uses logical units: a 12-unit glyph at ratio
    // 2 is 24 by 24 pixels.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::ButtonText), GlyphStroke, Qt::SolidLine, Qt::SquareCap));
    // The box is inset by one stroke width so lines at its edges are not cut off.
    const QRectF box = QRectF(0, 0, side, side).adjusted(GlyphStroke, GlyphStroke, -GlyphStroke, -GlyphStroke);
    switch (glyph) {
    case Glyph::Minimize:
        painter.drawLine(QPointF(box.left(), box.bottom()), box.bottomRight());
        break;
    case Glyph::Maximize:
        painter.drawRect(box);
        // A second line just below the top edge makes the square's top thicker.
        painter.drawLine(QPointF(box.left(), box.top() + GlyphStroke), QPointF(box.right(), box.top() + GlyphStroke));
        break;
    case Glyph::Close:
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
    return QIcon(pixmap);
}

void TBrixTitleBar::ToggleMaximized()
{
    QWidget *form = window();
    if (form->isMaximized())
        form->showNormal();
    else
        form->showMaximized();
}

void TBrixTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Button);
    QLinearGradient gradient(0, 0, 0, height());
    // lighter(112) brightens the top end by 12 percent, and darker(108) divides the bottom end's
    // brightness by 1.08.
    gradient.setColorAt(0, base.lighter(GradientLighter));
    gradient.setColorAt(1, base.darker(GradientDarker));
    painter.fillRect(rect(), gradient);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel line in the Mid colour marks the bar's bottom edge.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TBrixTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The windowing system moves the window where it can (Wayland allows nothing else); otherwise we follow the
    // mouse ourselves.
    QWindow *handle = window()->windowHandle();
    // startSystemMove returns false where the platform cannot move the window itself, which leads
    // to the manual drag below.
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    m_dragging = true;
    // The offset is the cursor's distance from the frame's top left: with the frame at (100,50)
    // and a press at (130,60) it is (30,10), so a cursor at (200,90) moves the window to (170,80).
    m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void TBrixTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // The window follows only while a manual drag is on and the left button is still held.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void TBrixTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends a manual drag, whichever button it was.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TBrixTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click toggles maximised only when the bar has a maximise button.
    if (event->button() == Qt::LeftButton && m_maximize)
        ToggleMaximized();
    else
        QWidget::mouseDoubleClickEvent(event);
}

void TBrixTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A font change alters the bar's height and a palette change alters the glyph colour, so both
    // are recomputed.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        UpdateMetrics();
}

} // namespace corvane
