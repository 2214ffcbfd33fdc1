#include "GryResourceManager.h"

GryResourceManager::GryResourceManager(const GryResourcePoolSizes& sizes) : m_sizes(sizes) {}

GryResourceManager::~GryResourceManager() = default;
