#include "translate/Modal.h"

#include <QDialog>

namespace kv {
namespace {

ModalHandler& Handler() {
    static ModalHandler handler;
    return handler;
}

}  // namespace

int ExecModal(QDialog& box) {
    // A copy: the handler may install another while the box is open.
    const ModalHandler handler = Handler();
    return handler ? handler(box) : box.exec();
}

ModalHandler SetModalHandler(ModalHandler handler) {
    ModalHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace kv
