// Screen tests wait for what the page shows with findBy…/waitFor. The library's
// one second is too short for the first render of a whole page on a loaded
// build machine (module loading included); a wrong page still fails, only later.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
