#pragma once

// Contract: DataEncodeRepository scrambles and unscrambles the portal's payloads. It holds
// no state, so one instance serves the whole run from any caller on the UI thread.

class DataEncodeRepository
{
public:
    DataEncodeRepository() = default;
};
