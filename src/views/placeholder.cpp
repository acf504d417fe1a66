// Placeholder until this folder has its own sources.
