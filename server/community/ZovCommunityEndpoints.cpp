#include "ZovServer.h"

void ZovRegisterCommunityEndpoints(ZovServerContext&, ZovServerRouter&) {}
