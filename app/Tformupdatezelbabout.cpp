#include "app/Tformupdatezelbabout.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "translate/Telidedlabel.h"
#include "translate/Timage.h"
#include "translate/Ttranslator.h"

namespace kv {
namespace {

// The banner: the program's name on a band of the broadcast blue.
QPixmap Banner() {
    QPixmap pixmap(147, 19);
    pixmap.fill(QColor(20, 60, 120));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "Velmora");
    return pixmap;
}

}  // namespace

TFormUpdateZelbAbout::TFormUpdateZelbAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("FormUpdateZelbAbout");
    SetDesignStyle(this);  // the forms' font, which the sizes below are drawn for
    setFixedSize(176, 114);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(4, 4, 168, 80);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
    ProgramIcon = new TImage(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(10, 3, 147, 19);
    ProgramIcon->setPixmap(Banner());
    auto label = [&](QLabel* item, const char* name, int top, int height) {
        item->setObjectName(name);
        item->setGeometry(2, top, 164, height);
        item->setAlignment(Qt::AlignCenter);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        return item;
    };
    // The program's file name is the user's to choose: a long one loses its middle. The rights
    // notice takes a second line where its language needs one.
    LabelProductName = label(new TElidedLabel(Panel1), "LabelProductName", 23, 14);
    LabelVersion = label(new QLabel(Panel1), "LabelVersion", 37, 14);
    LabelCopyright = label(new QLabel(Panel1), "LabelCopyright", 51, 27);
    LabelCopyright->setWordWrap(true);
    ButtonOk = new QPushButton("OK", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(50, 86, 75, 25);
    ButtonOk->setDefault(true);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kv
