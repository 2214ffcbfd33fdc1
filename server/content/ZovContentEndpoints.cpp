#include "ZovServer.h"

void ZovRegisterContentEndpoints(ZovServerContext&, ZovServerRouter&) {}
