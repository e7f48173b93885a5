/* The type names of the library's classes and lambdas (close to 1 MB) are read only to match a
   thrown or cast type. Laid out among the other read-only data, a few dozen bytes beside each
   object's jump tables, they spread the little of that data a start reads over the whole
   section; in a section of their own the start's reads stay close together. */
SECTIONS {
  .type_names : { *(.rodata._ZTS*) }
} INSERT AFTER .rodata;
