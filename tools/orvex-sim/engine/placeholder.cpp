// Placeholder until the engine has its own sources.
