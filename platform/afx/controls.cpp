// Standard controls over Qt widgets; see controls.h.
#include "platform/afx/controls.h"

#include <QCheckBox>
#include <QIcon>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "platform/afx/dialog_template.h"
#include "platform/afx/gdi.h"
#include "platform/afx/gdi_internal.h"
#include "platform/afx/list_controls.h"
#include "platform/afx/message_pump.h"
#include "platform/afx/resources.h"
#include "platform/afx/widget_access.h"

namespace afx {

namespace {

// The bitmap a template's SS_BITMAP static was made with.
constexpr char kTemplateBitmapProperty[] = "afxTemplateBitmap";

// The parent hears of a control by WM_COMMAND (id, code) with the control's handle.
void Notify(CWnd* parent, QWidget* control, UINT id, UINT code) {
  const QVariant handle = control->property(kHandleProperty);
  // A parent without a window hears nothing. For the others the id goes in the low word and the
  // code in the high word: id 1001 (0x03E9) with EN_CHANGE (0x0300) is sent as 0x030003E9.
  if (parent == nullptr || parent->m_hWnd == nullptr) return;
  parent->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(id), static_cast<WORD>(code)),
                      static_cast<LPARAM>(handle.value<qulonglong>()));
}

// A static that tells its parent of a double click when it has SS_NOTIFY.
class StaticLabel : public QLabel {
 public:
  // The owner, id and notify flag serve as a fallback, used by Tell while no CWnd is found for the
  // label's handle.
  StaticLabel(QWidget* parent, CWnd* owner, UINT id, bool notify)
      : QLabel(parent), owner_(owner), id_(id), notify_(notify) {
    // Texts are shown as they stand: a name heard over the air that looks
    // like markup is not markup.
    setTextFormat(Qt::PlainText);
  }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    Tell(STN_DBLCLK);
    QLabel::mouseDoubleClickEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    Tell(STN_CLICKED);
    QLabel::mouseReleaseEvent(event);
  }

 private:
  // With SS_NOTIFY as the window's style has it now (a subclass may add
  // it), to the window's parent.
  void Tell(UINT code) {
    const QVariant handle = property(kHandleProperty);
    CWnd* self = handle.isValid() ? CWnd::FromHandle(reinterpret_cast<HWND>(handle.value<qulonglong>())) : nullptr;
    // No window object stands behind the label, so the values given at construction decide.
    if (self == nullptr) {
      if (notify_) Notify(owner_, this, id_, code);
      return;
    }
    // Style, parent and id are read at the time of the click, so changes made since creation
    // count.
    if (self->GetStyle() & SS_NOTIFY) Notify(self->GetParent(), this, static_cast<UINT>(self->GetDlgCtrlID()), code);
  }

 public:

 private:
  CWnd* owner_;
  UINT id_;
  bool notify_;
};

// An automatic radio button that, when clicked, clears the other radio
// buttons of its group (Qt would clear every radio button of the parent).
QAbstractButton* NewGroupedRadio(const QString& text, QWidget* parent) {
  auto* radio = new QRadioButton(text, parent);
  // Qt's own exclusion covers the whole parent, so it is switched off and the handler below does
  // the work by group.
  radio->setAutoExclusive(false);
  QObject::connect(radio, &QAbstractButton::clicked, radio, [radio, parent] {
    // Without auto-exclusion a click on a checked radio button would uncheck it; this keeps it
    // checked.
    radio->setChecked(true);
    int group = 0, own = -1;
    std::vector<std::pair<int, QRadioButton*>> radios;
    // Walks the siblings in child order and numbers their groups. With children start-A, r1, r2,
    // start-B, r3, the numbers are 1, 1, 1, 2, 2: a click on r2 clears r1 and leaves r3. Controls
    // before the first start form group 0.
    for (QObject* child : parent->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget == nullptr) continue;
      // Counted before the number is used, so the control that starts a group belongs to it.
      if (widget->property(kGroupStartProperty).toBool()) ++group;
      if (widget == radio) own = group;
      if (auto* other = qobject_cast<QRadioButton*>(widget)) radios.emplace_back(group, other);
    }
    // A second pass is needed because the clicked button's group is known only once the walk has
    // reached it. setChecked does not emit clicked, so the cleared buttons send no BN_CLICKED and
    // do not run this handler.
    for (auto& [at, other] : radios)
      if (at == own && other != radio) other->setChecked(false);
  });
  return radio;
}

}  // namespace

void ApplyStaticColours(CWnd* control, QWidget* widget) {
  auto* label = qobject_cast<QLabel*>(widget);
  CWnd* parent = control != nullptr ? control->GetParent() : nullptr;
  if (label == nullptr || parent == nullptr || parent->m_hWnd == nullptr) return;
  CDC dc;
  // The device context starts with the system colours, so a parent that returns a brush without
  // setting a text colour gets the usual window text.
  dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
  const LRESULT brush = parent->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                            reinterpret_cast<LPARAM>(control->m_hWnd));
  if (brush == 0) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QtColour(dc.GetTextColor()));
  const afx_gdi::GdiObject* b = afx_gdi::Find(reinterpret_cast<HGDIOBJ>(brush));
  // An unknown handle, an object that is no brush and a hollow brush all mean no fill, so the
  // parent's painting shows through.
  const bool fill = b != nullptr && b->kind == afx_gdi::Kind::kBrush && !b->hollow;
  if (fill) palette.setColor(QPalette::Window, QtColour(b->colour));
  // Only a change is set: setting the palette repaints.
  if (palette != label->palette()) label->setPalette(palette);
  if (label->autoFillBackground() != fill) label->setAutoFillBackground(fill);
}

// A group box as Windows draws one: an etched frame with its caption in the
// top line and nothing inside, so that what the parent paints under it
// shows through.
class GroupFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The top edge drops by half the text height so that it runs through the middle of the
    // caption. The right and bottom come in by one pixel to leave room for the highlight line.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(QtColour(GetSysColor(COLOR_BTNSHADOW)));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(QtColour(GetSysColor(COLOR_BTNHIGHLIGHT)));
    // The light rectangle lies one pixel right of and below the dark one, which gives the etched
    // look. drawRect's outline reaches one pixel past the rectangle's width, so in a box 100 wide
    // the dark right edge is at 98 and the light one at 99, the last pixel.
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty()) return;
    constexpr int kCaptionLeft = 8;
    const QRect caption(kCaptionLeft - 2, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    // Covers the frame line behind the caption, which would otherwise run through the text. The
    // area has two pixels to spare on either side.
    painter.fillRect(caption, palette().window());
    painter.setPen(isEnabled() ? QtColour(GetSysColor(COLOR_BTNTEXT)) : QtColour(GetSysColor(COLOR_GRAYTEXT)));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
  }
};

// Tries the button class, then the list controls, then edit; whatever is left becomes a static
// label. The widget is returned to the caller, and Qt's parent owns it when one is given.
QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* parent, CWnd* parentWindow) {
  const QString text = QString::fromLocal8Bit(control.text.c_str());
  const UINT id = control.id;
  if (control.windowClass == kButtonClass) {
    const DWORD type = control.style & BS_TYPEMASK;
    // Returned before the click connection below, so a group box sends no BN_CLICKED.
    if (type == BS_GROUPBOX) return new GroupFrame(text, parent);
    QAbstractButton* button = nullptr;
    if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) button = new QCheckBox(text, parent);
    else if (type == BS_AUTORADIOBUTTON) button = NewGroupedRadio(text, parent);
    else button = new QPushButton(text, parent);
    // Qt runs slots in the order they were connected. A grouped radio button connected its own
    // handler earlier, so the rest of its group is already cleared when the parent hears of the
    // click.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, parentWindow, id] { Notify(parentWindow, button, id, BN_CLICKED); });
    return button;
  }
  // A null result means the class is not a list control, and the search goes on.
  if (QWidget* list = CreateListControlWidget(control.windowClass, parent, control.style, control.exStyle)) return list;
  if (control.windowClass == kEditClass) {
    // The template's text is given here, before textChanged is connected below, so the initial
    // text sends no EN_CHANGE.
    auto* edit = new QLineEdit(text, parent);
    if (control.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    edit->setReadOnly((control.style & ES_READONLY) != 0);
    // ES_NUMBER: only digits can be typed (a text set by the program stays).
    if (control.style & ES_NUMBER)
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    // EN_CHANGE as Win32 sends it: for every change of the text, typed or
    // set by the program (SetWindowText).
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [edit, parentWindow, id] { Notify(parentWindow, edit, id, EN_CHANGE); });
    return edit;
  }
  // Static.
  auto* label = new StaticLabel(parent, parentWindow, id, (control.style & SS_NOTIFY) != 0);
  const DWORD type = control.style & SS_TYPEMASK;
  if (type == SS_BLACKFRAME) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setStyleSheet("QLabel { border: 1px solid black; }");
  } else if (type == SS_BLACKRECT) {
    label->setStyleSheet("QLabel { background: black; }");
  } else if (type == SS_BITMAP) {
    const HBITMAP bitmap = FindBitmap(control.imageId);
    // The label keeps just a picture made from the bitmap, so the handle is stored beside it for
    // CStatic::GetBitmap to return.
    label->setProperty(kTemplateBitmapProperty, QVariant::fromValue(reinterpret_cast<qulonglong>(bitmap)));
    label->setPixmap(QPixmap::fromImage(BitmapImage(bitmap)));
  } else if (type == SS_ICON) {
    label->setPixmap(QPixmap::fromImage(IconImage(FindIcon(control.imageId))));
  } else {
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignTop);
  }
  return label;
}

}  // namespace afx

QWidget* CStatic::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  if (parent == nullptr) return CWnd::CreateWidget(parent, style, exStyle);
  // With no owner and no notify flag the fallback in Tell stays silent; clicks are reported
  // through the window object found by the handle, if its style has SS_NOTIFY.
  return new afx::StaticLabel(parent, nullptr, 0, false);
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  // Read before bitmap_ changes, since GetBitmap prefers that field. The first call on a
  // template's picture static thus returns the template's bitmap. The previous bitmap is handed
  // back, not deleted.
  HBITMAP previous = GetBitmap();
  bitmap_ = bitmap;
  afx::RunOnGuiThread([&] {
    if (auto* label = qobject_cast<QLabel*>(GetWidget()))
      label->setPixmap(QPixmap::fromImage(afx::BitmapImage(bitmap)));
  });
  return previous;
}

HBITMAP CStatic::GetBitmap() const {
  if (bitmap_ != nullptr) return bitmap_;
  HBITMAP shown = nullptr;
  // The lambda fills a local by reference, so the result depends on RunOnGuiThread having finished
  // the work when it returns. CButton::GetCheck relies on the same.
  afx::RunOnGuiThread([&] {
    if (QWidget* widget = GetWidget()) {
      const QVariant value = widget->property(afx::kTemplateBitmapProperty);
      if (value.isValid()) shown = reinterpret_cast<HBITMAP>(value.value<qulonglong>());
    }
  });
  return shown;
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Image kinds other than bitmaps are answered with 0 for both messages and do not reach the base
  // class.
  if (message == STM_GETIMAGE) return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(GetBitmap()) : 0;
  if (message == STM_SETIMAGE)
    return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(SetBitmap(reinterpret_cast<HBITMAP>(lParam))) : 0;
  return CWnd::DefWindowProc(message, wParam, lParam);
}

HICON CStatic::SetIcon(HICON icon) {
  afx::RunOnGuiThread([&] {
    if (auto* label = qobject_cast<QLabel*>(GetWidget())) label->setPixmap(QPixmap::fromImage(afx::IconImage(icon)));
  });
  return icon;
}

int CButton::GetCheck() const {
  int check = 0;
  afx::RunOnGuiThread([&] {
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) check = button->isChecked() ? 1 : 0;
  });
  return check;
}

void CButton::SetCheck(int check) {
  afx::RunOnGuiThread([&] {
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) {
      // Qt ignores setChecked on a button that is not checkable, as a push button is by default.
      // The change sends no BN_CLICKED, and setting one radio button leaves the others of its
      // group as they are.
      button->setCheckable(true);
      button->setChecked(check != 0);
    }
  });
}

HICON CButton::SetIcon(HICON icon) {
  const HICON previous = icon_;
  // Remembered even when there is no push button widget to show it, so GetIcon still answers with
  // it.
  icon_ = icon;
  afx::RunOnGuiThread([&] {
    if (auto* button = qobject_cast<QPushButton*>(GetWidget())) {
      const QImage image = afx::IconImage(icon);
      button->setIcon(QIcon(QPixmap::fromImage(image)));
      // Qt would otherwise scale a larger icon down to the style's default size.
      button->setIconSize(image.size());
    }
  });
  return previous;
}

BOOL CButton::SetImageList(const BUTTON_IMAGELIST* list) {
  if (list == nullptr || list->himl == nullptr) return FALSE;
  const QImage image = afx::ImageListImage(list->himl, 0);
  // An empty list or an image that cannot be had fails here, before the button's present icon is
  // touched.
  if (image.isNull()) return FALSE;
  afx::RunOnGuiThread([&] {
    if (auto* button = qobject_cast<QPushButton*>(GetWidget())) {
      button->setIcon(QIcon(QPixmap::fromImage(image)));
      button->setIconSize(image.size());
    }
  });
  return TRUE;
}

void CEdit::SetReadOnly(BOOL readOnly) {
  afx::RunOnGuiThread([&] {
    if (auto* edit = qobject_cast<QLineEdit*>(GetWidget())) edit->setReadOnly(readOnly != FALSE);
  });
}

void CEdit::LimitText(int characters) {
  afx::RunOnGuiThread([&] {
    // 32767 is QLineEdit's own default maximum, so zero or a negative number restores the state of
    // a new edit field.
    if (auto* edit = qobject_cast<QLineEdit*>(GetWidget())) edit->setMaxLength(characters > 0 ? characters : 32767);
  });
}
