/*
 * Implements the small controls: a picture that loads its file lazily and can act as a keyboard
 * button, a frame that reports mouse moves, and a status bar that draws its own panels. The status
 * bar keeps each panel's text and width in panels_. placePanels copies each panel's rectangle and
 * text onto an invisible TStatusPanel child that exists only for screen readers. The first TImage
 * or TStatusBar constructed installs an accessibility factory once, which maps these class names
 * to their accessible interfaces. OK and Cancel glyphs are deferred by a one-shot event filter
 * that removes and deletes itself at the button's first polish.
 */
#include "Controls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

#include <algorithm>
#include <memory>

namespace {

// A picture the keyboard reaches is a push button to a screen reader: named
// by its tooltip (its word), described by its hint when that says more, and
// pressed by its action. Other pictures are graphics.
class TImageAccessible : public QAccessibleWidget {
public:
    // The role is chosen once here from IsButton, while actionNames and doAction check IsButton
    // again on every call.
    explicit TImageAccessible(TImage* image)
        : QAccessibleWidget(image, image->IsButton() ? QAccessible::Button : QAccessible::Graphic) {
        if (image->IsButton())
            addControllingSignal(QStringLiteral("Click()"));
    }
    QString text(QAccessible::Text t) const override {
        const QWidget* w = widget();
        if (t == QAccessible::Name && w->accessibleName().isEmpty())
            return w->toolTip();
        // The status tip is used only when it differs from the tooltip, so a screen reader does
        // not read the same words as both name and description.
        if (t == QAccessible::Description && w->accessibleDescription().isEmpty())
            return w->statusTip() != w->toolTip() ? w->statusTip() : QString();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return static_cast<TImage*>(widget())->IsButton() ? QStringList{pressAction()}
                                                          : QStringList{};
    }
    // The click comes after the answer: what it opens may be a modal dialog,
    // which would hold the screen reader's call until it closed.
    void doAction(const QString& name) override {
        auto* image = static_cast<TImage*>(widget());
        if (name == pressAction() && image->IsButton())
            QMetaObject::invokeMethod(image, &TImage::Click, Qt::QueuedConnection);
    }
};

// A panel of the status bar: a label named by the panel's text.
class TStatusPanelAccessible : public QAccessibleWidget {
public:
    explicit TStatusPanelAccessible(TStatusPanel* panel)
        : QAccessibleWidget(panel, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<TStatusPanel*>(widget())->Text();
        return QAccessibleWidget::text(t);
    }
};

// A status bar to a screen reader, with one label per panel (TStatusPanel).
QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TImage"))
        return new TImageAccessible(static_cast<TImage*>(object));
    if (className == QLatin1String("TStatusBar"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StatusBar);
    if (className == QLatin1String("TStatusPanel"))
        return new TStatusPanelAccessible(static_cast<TStatusPanel*>(object));
    // Any other class gets nullptr, which leaves it to the interfaces Qt would otherwise provide.
    return nullptr;
}

void InstallAccessibleFactory() {
    // A function-local static is initialised once, so however many controls are built, the factory
    // is installed a single time.
    static const bool done = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    (void)done;
}

} // namespace

// Kept outside the anonymous namespace because Qt's Q_INIT_RESOURCE cannot be used inside a
// namespace.
void InitGuiResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(Dormix);
        return true;
    }();
    (void)done;
}

namespace {

// Gives a button the style's glyph when the button is first polished, which
// comes before it is first shown or measured: the style's icon lookup (the
// icon theme, then the pictures) waits until a dialog is first opened.
class TStandardButtonIcon : public QObject {
public:
    TStandardButtonIcon(QAbstractButton* button, QStyle::StandardPixmap glyph)
        : QObject(button), glyph_(glyph) {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* button = static_cast<QAbstractButton*>(watched);
            // The filter is removed before setIcon so the work happens once, and returning false
            // still lets the button handle its own polish.
            button->removeEventFilter(this);
            button->setIcon(button->style()->standardIcon(glyph_, nullptr, button));
            deleteLater();
        }
        return false;
    }

private:
    QStyle::StandardPixmap glyph_;
};

} // namespace

void SetStandardButtonIcons(QAbstractButton* ok, QAbstractButton* cancel) {
    if (ok != nullptr)
        new TStandardButtonIcon(ok, QStyle::SP_DialogOkButton); // child of the button
    if (cancel != nullptr)
        new TStandardButtonIcon(cancel, QStyle::SP_DialogCancelButton);
}

// --- TImage ---

TImage::TImage(QWidget* parent) : QWidget(parent) {
    InstallAccessibleFactory();
    setMouseTracking(true);
    // With NoFocus, IsButton stays false unless the window definition sets a policy that includes
    // Tab.
    setFocusPolicy(Qt::NoFocus);
}

bool TImage::IsButton() const {
    // StrongFocus and TabFocus both contain the TabFocus bit, while ClickFocus and NoFocus do not.
    // So a StrongFocus picture is a button.
    return (focusPolicy() & Qt::TabFocus) != 0;
}

QPixmap TImage::pixmap() const {
    // read_ starts true with an empty file name, so a fresh control never loads anything. After
    // setPictureFile, the first call loads the file once. A failed load leaves a null pixmap that
    // is not retried until a file is set again.
    if (!read_) {
        read_ = true;
        pixmap_ = QPixmap(pictureFile_);
    }
    return pixmap_;
}

void TImage::setPixmap(const QPixmap& pixmap) {
    pixmap_ = pixmap;
    pictureFile_.clear();
    read_ = true;
    update();
}

void TImage::setPictureFile(const QString& fileName) {
    pixmap_ = QPixmap();
    pictureFile_ = fileName;
    read_ = false;
    update();
}

void TImage::setStretch(bool on) {
    stretch_ = on;
    update();
}

void TImage::setProportional(bool on) {
    proportional_ = on;
    update();
}

void TImage::setCenter(bool on) {
    center_ = on;
    update();
}

QRect TImage::PictureRect() const {
    const QPixmap picture = pixmap();
    if (picture.isNull())
        return {};
    // The size is in device-independent pixels: a 64×64 pixmap with ratio 2 counts as 32×32.
    QSize size = picture.deviceIndependentSize().toSize();
    if (stretch_) {
        // Example: a 100×50 picture in an 80×80 control becomes 80×40, and centring puts it at
        // (0,20). An unstretched 120-wide picture centred in 100 pixels starts at x = -10.
        size = proportional_ ? size.scaled(this->size(), Qt::KeepAspectRatio) : this->size();
    }
    QPoint topLeft(0, 0);
    if (center_)
        topLeft = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    return QRect(topLeft, size);
}

void TImage::paintEvent(QPaintEvent*) {
    const QPixmap picture = pixmap();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(PictureRect(), picture);
    if (hasFocus()) {
        // A frame in the selection colour, plain to see on any picture.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // A 2-pixel pen is centred on its line, so insetting by 1 keeps the whole frame inside the
        // widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TImage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // Auto-repeat is ignored, so a held key clicks once. Other keys, and every key on a
        // non-button, go to QWidget, which passes them on to the parent.
        if (IsButton() && !event->isAutoRepeat()) {
            event->accept();
            emit Click();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    // The press is accepted even for other buttons, so the release still comes to this control.
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    event->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        emit Click();
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit MouseMove();
}

// --- TPanel ---

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setMouseTracking(true);
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit MouseMove();
}

// --- TStatusBar ---

TStatusPanel::TStatusPanel(QWidget* parent) : QWidget(parent) {
    // The label draws nothing and lets the mouse through. The bar beneath paints the text and
    // receives the presses.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TStatusPanel::SetText(const QString& text) {
    // placePanels calls this for every panel on every layout. The early return keeps unchanged
    // texts from sending NameChanged events.
    if (text == text_)
        return;
    text_ = text;
    // A screen reader hears of the change: a status change of the bar (a new
    // hint, a failed write, a snooze, the time).
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    InstallAccessibleFactory();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TStatusBar::ensurePanels(int count) {
    // Panels are only ever added. A shorter list in setPanelTexts leaves the extra panels as they
    // were. Names follow the index before the push, so the third panel is StatusPanel2.
    while (PanelCount() < count) {
        Panel panel;
        panel.label = new TStatusPanel(this);
        panel.label->setObjectName(QStringLiteral("StatusPanel%1").arg(PanelCount()));
        // Children created after their parent is shown stay hidden until shown explicitly.
        panel.label->show();
        panels_.push_back(panel);
    }
    placePanels();
}

void TStatusBar::placePanels() {
    for (int i = 0; i < PanelCount(); ++i) {
        const Panel& panel = panels_[static_cast<size_t>(i)];
        panel.label->setGeometry(PanelRect(i));
        panel.label->SetText(panel.text);
    }
}

QString TStatusBar::PanelText(int index) const {
    if (index < 0 || index >= PanelCount())
        return {};
    return panels_[static_cast<size_t>(index)].text;
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (index < 0 || index >= PanelCount())
        return;
    auto& panel = panels_[static_cast<size_t>(index)];
    if (panel.text == text)
        return;
    panel.text = text;
    panel.label->SetText(text);
    update(PanelRect(index));
}

int TStatusBar::PanelWidth(int index) const {
    if (index < 0 || index >= PanelCount())
        return 0;
    return panels_[static_cast<size_t>(index)].width;
}

void TStatusBar::SetPanelWidth(int index, int width) {
    if (index < 0 || index >= PanelCount())
        return;
    panels_[static_cast<size_t>(index)].width = width;
    // A width change moves every later panel, so all labels are placed again and the whole bar is
    // repainted.
    placePanels();
    update();
}

int TStatusBar::TextWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text);
}

QRect TStatusBar::PanelRect(int index) const {
    if (index < 0 || index >= PanelCount())
        return {};
    int left = 0;
    // Negative widths count as zero. With widths 50, -10, 100 in a 300-pixel bar, the last panel
    // starts at 50 and is widened to 250.
    for (int i = 0; i < index; ++i)
        left += std::max(0, panels_[static_cast<size_t>(i)].width);
    int w = std::max(0, panels_[static_cast<size_t>(index)].width);
    // When earlier panels already exceed the bar, the last panel keeps its own width and runs past
    // the edge.
    if (index == PanelCount() - 1)
        w = std::max(w, width() - left);
    return QRect(left, 0, w, height());
}

QStringList TStatusBar::PanelTexts() const {
    QStringList texts;
    for (const auto& panel : panels_)
        texts << panel.text;
    return texts;
}

void TStatusBar::setPanelTexts(const QStringList& texts) {
    // ensurePanels places the labels with the old texts. The placePanels below then pushes the new
    // texts to them.
    ensurePanels(static_cast<int>(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        panels_[static_cast<size_t>(i)].text = texts[i];
    placePanels();
    update();
}

QStringList TStatusBar::PanelWidthTexts() const {
    QStringList widths;
    for (const auto& panel : panels_)
        widths << QString::number(panel.width);
    return widths;
}

void TStatusBar::setPanelWidths(const QStringList& widths) {
    ensurePanels(static_cast<int>(widths.size()));
    for (int i = 0; i < widths.size(); ++i)
        panels_[static_cast<size_t>(i)].width = widths[i].toInt();
    placePanels();
    update();
}

QSize TStatusBar::sizeHint() const {
    return QSize(200, std::max(19, fontMetrics().height() + 6));
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect r = PanelRect(i);
        // Panels clamped to zero width draw nothing at all.
        if (r.width() <= 0)
            continue;
        // A sunken panel, as status bar panels look.
        const QRect panelRect = r.adjusted(0, 2, -2, 0);
        qDrawShadePanel(&painter, panelRect, palette(), true, 1);
        const QRect textRect = panelRect.adjusted(3, 1, -3, -1);
        painter.save();
        painter.setClipRect(textRect);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         panels_[static_cast<size_t>(i)].text);
        painter.restore();
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanels();
    // Emitted after the labels have been moved to the new size.
    emit Resize();
}
