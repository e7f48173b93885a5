// Object that carries the shared precompiled header for libraries.
