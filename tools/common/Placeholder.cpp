// Placeholder so the library exists until the first shared tool source lands; removed then.
