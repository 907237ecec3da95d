#include "DialogService.h"

MsgAnswer DialogService::Message(MessageBoxRequest request) {
    if (request.title.isEmpty())
        request.title = appTitle_;
    return ShowMessage(request);
}

QString DialogService::Input(InputBoxRequest request) {
    if (request.title.isEmpty())
        request.title = appTitle_;
    return ShowInput(request);
}
