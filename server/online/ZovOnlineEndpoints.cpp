#include "ZovServer.h"

void ZovRegisterOnlineEndpoints(ZovServerContext&, ZovServerRouter&) {}
