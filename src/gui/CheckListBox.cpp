// The alarm list's control: rows with a check box each (TCheckListBox).
#include "Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>

namespace {

// Rows of one height: the list's item height, or its font's line height when
// that is larger.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(TCheckListBox* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->RowHeight());
        return size;
    }

private:
    TCheckListBox* list_;
};

} // namespace

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new RowHeightDelegate(this)); // owned by this list
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (silent_ != 0)
            return;
        // The user's tick: reported for the selected row, so the row that
        // changed becomes the selected one first.
        const int index = row(item);
        if (ItemIndex() != index)
            setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        emit ClickCheck(index);
    });
}

void TCheckListBox::setItemHeight(int height) {
    itemHeight_ = height;
    doItemsLayout();
}

int TCheckListBox::RowHeight() const {
    return std::max(itemHeight_, fontMetrics().height());
}

QListWidgetItem* TCheckListBox::makeItem(const QString& text, bool checked) {
    auto item = std::make_unique<QListWidgetItem>(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item.release(); // the list takes it at once
}

void TCheckListBox::AddRow(const QString& text, bool checked) {
    InsertRow(count(), text, checked);
}

void TCheckListBox::InsertRow(int index, const QString& text, bool checked) {
    ++silent_;
    insertItem(index, makeItem(text, checked));
    --silent_;
}

void TCheckListBox::SetRowText(int index, const QString& text) {
    if (QListWidgetItem* it = item(index)) {
        ++silent_;
        it->setText(text);
        --silent_;
    }
}

void TCheckListBox::DeleteRow(int index) {
    ++silent_;
    delete takeItem(index);
    --silent_;
}

bool TCheckListBox::Checked(int index) const {
    const QListWidgetItem* it = item(index);
    return it != nullptr && it->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked) {
    if (QListWidgetItem* it = item(index)) {
        ++silent_;
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        --silent_;
    }
}

void TCheckListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The context menu follows from the window system; the selection stays.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
    }
    QListWidget::mousePressEvent(event);
}

void TCheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

void TCheckListBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // The keyboard's way to open the selected row, as a double click does.
        event->accept();
        if (ItemIndex() >= 0)
            emit DblClick();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QListWidget::keyPressEvent(event);
        // A move that stays on the current row (the only one, or the first
        // or last) still selects it.
        if (ItemIndex() < 0 && count() > 0)
            setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
        return;
    default:
        break;
    }
    if (event->key() != Qt::Key_Space && event->key() != Qt::Key_Select) {
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Not silent: this is the user's tick, reported through itemChanged.
    if (QListWidgetItem* it = item(ItemIndex()))
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TCheckListBox::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    // The list is where a window of it starts for the keyboard, unless the
    // window has chosen otherwise.
    if (window()->focusWidget() == nullptr)
        setFocus(Qt::OtherFocusReason);
}

int TCheckListBox::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
